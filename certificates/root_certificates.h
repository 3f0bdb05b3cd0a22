#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver {

// A store location the system reports: its number and its name ("CurrentUser", "LocalMachine").
struct StoreLocation {
  std::uint32_t identifier;
  std::u16string name;
};

// The state of one walk, handed to the visit of each store.
struct CertificateCollection {
  // The stores to visit, matched exactly; empty means every store.
  std::vector<std::u16string> storeNames;
  // The PEM texts found so far, in the order found.
  std::vector<std::string> certificates;
};

// The PEM texts of the certificates in the named system stores of the current user and the
// local machine whose chains pass the base policy. Problems go to standard error only.
std::vector<std::string> CollectRootCertificates(std::vector<std::string> store_names);

// The names of the system stores the walk can visit: each location's stores as the system
// reports them, location by location, so a name both report comes twice. No store is opened.
std::vector<std::string> ListSystemStoreNames();

// The two locations the walk visits, in the order the system reports them; empty on failure.
std::vector<StoreLocation> EnumerateStoreLocations();

// The visit of one reported location: records it and goes on.
bool AddStoreLocation(const std::u16string& name, std::uint32_t flags,
                      std::vector<StoreLocation>* locations);

// The visit of one system store: appends its accepted certificates. False ends the walk of
// the location's remaining stores.
bool CollectStoreCertificates(const std::u16string& store_name, CertificateCollection* collection);

}  // namespace norvo::qvlibrary::nodeproxyresolver
