#include "certificates/root_certificates.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::DiagnosticStream;
using platform::fake::DiagnosticLine;
using platform::fake::FakeCertificate;
using platform::fake::FakeCertificateStores;
using platform::fake::FakeStore;

constexpr std::uint32_t kCurrentUser = 0x10000;
constexpr std::uint32_t kLocalMachine = 0x20000;

FakeCertificate Cert(std::string der) {
  FakeCertificate certificate;
  certificate.der = std::move(der);
  return certificate;
}

// The text the fake encoder writes for a certificate.
std::string Pem(const std::string& der) {
  return "-----BEGIN CERTIFICATE-----\r\n" + der + "\r\n-----END CERTIFICATE-----\r\n";
}

std::vector<std::string> Pems(std::initializer_list<const char*> ders) {
  std::vector<std::string> texts;
  for (const char* der : ders) {
    texts.push_back(Pem(der));
  }
  return texts;
}

class CertificateWalk : public FakePlatformTest {
 protected:
  FakeCertificateStores& stores() { return fake().certificate_stores; }

  // Every call since the test or its last reset began, taken from the fake as it comes.
  const std::vector<std::string>& Calls() {
    for (std::string& call : stores().TakeCalls()) calls_.push_back(std::move(call));
    return calls_;
  }
  void ResetFakes() {
    fake().Reset();
    calls_.clear();
  }

  // Both locations as Windows reports them; CurrentUser has ROOT and CA, LocalMachine has ROOT.
  // ROOT holds a and b, CA holds b and c. The store named after each location opens, empty.
  void ScriptBothLocations() {
    stores().locations = {{u"CurrentUser", kCurrentUser}, {u"LocalMachine", kLocalMachine}};
    stores().system_stores = {{kCurrentUser, {u"ROOT", u"CA"}}, {kLocalMachine, {u"ROOT"}}};
    stores().stores[u"CurrentUser"] = {};
    stores().stores[u"LocalMachine"] = {};
    stores().stores[u"ROOT"] = {{Cert("a"), Cert("b")}};
    stores().stores[u"CA"] = {{Cert("b"), Cert("c")}};
  }

  std::vector<std::string> CallsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& call : Calls()) {
      if (call.rfind(prefix, 0) == 0) {
        found.push_back(call);
      }
    }
    return found;
  }

  std::vector<DiagnosticLine> Lines() { return fake().diagnostics.TakeLines(); }

 private:
  std::vector<std::string> calls_;
};

TEST_F(CertificateWalk, KeepsTheTwoLocationsByExactNameInReportedOrder) {
  stores().locations = {{u"LocalMachine", 0x0002ABCD},
                        {u"currentuser", kCurrentUser},
                        {u"CurrentService", 0x40000},
                        {u"CurrentUser ", kCurrentUser},
                        {u"CurrentUser", 0x7F01FFFF}};
  const std::vector<StoreLocation> locations = EnumerateStoreLocations();
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0].name, u"LocalMachine");
  EXPECT_EQ(locations[0].identifier, 2u);
  EXPECT_EQ(locations[1].name, u"CurrentUser");
  EXPECT_EQ(locations[1].identifier, 1u);
  EXPECT_EQ(Calls(), std::vector<std::string>{"EnumSystemStoreLocation 0x10000"});
}

TEST_F(CertificateWalk, FailedOrEmptyLocationEnumerationGivesNothingAndOpensNothing) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "enumeration fails" : "no location of the two");
    ScriptBothLocations();
    stores().location_enumeration_fails = fails;
    if (!fails) {
      stores().locations = {{u"Services", 0x50000}};
    }
    EXPECT_TRUE(CollectRootCertificates({}).empty());
    EXPECT_TRUE(CallsStartingWith("OpenSystemStore").empty());
    EXPECT_TRUE(Lines().empty());
    ResetFakes();
  }
}

TEST_F(CertificateWalk, OrderIsLocationsThenStoresThenCertificatesWithDuplicatesKept) {
  ScriptBothLocations();
  EXPECT_EQ(CollectRootCertificates({}), Pems({"a", "b", "b", "c", "a", "b"}));
  // Each location's stores are enumerated with its number in bits 16 to 23 and nothing else.
  EXPECT_EQ(CallsStartingWith("EnumSystemStore "),
            (std::vector<std::string>{"EnumSystemStore 0x10000", "EnumSystemStore 0x20000"}));
  // The location's own store is opened first and closed after its stores.
  EXPECT_EQ(CallsStartingWith("OpenSystemStore"),
            (std::vector<std::string>{"OpenSystemStore CurrentUser", "OpenSystemStore ROOT",
                                      "OpenSystemStore CA", "OpenSystemStore LocalMachine",
                                      "OpenSystemStore ROOT"}));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(CertificateWalk, StoreNamesSelectByExactMatch) {
  struct {
    const char* label;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  } const cases[] = {
      {"one name, visited in both locations", {"ROOT"}, Pems({"a", "b", "a", "b"})},
      {"a repeated name visits once", {"CA", "CA"}, Pems({"b", "c"})},
      {"caller's order does not reorder stores",
       {"CA", "ROOT"},
       Pems({"a", "b", "b", "c", "a", "b"})},
      {"letter case differs", {"root"}, {}},
      {"trailing space", {"ROOT "}, {}},
      {"no such store", {"MY"}, {}},
      {"the empty name", {""}, {}},
      {"a name ends at its first NUL", {std::string("CA\0x", 4)}, Pems({"b", "c"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptBothLocations();
    EXPECT_EQ(CollectRootCertificates(c.names), c.expected);
    ResetFakes();
  }
}

TEST_F(CertificateWalk, CertificatesThatFailACheckAreLeftOutSilently) {
  struct {
    const char* label;
    void (*spoil)(FakeCertificate&);
  } const cases[] = {
      {"no chain", [](FakeCertificate& c) { c.no_chain = true; }},
      {"policy error", [](FakeCertificate& c) { c.policy_error = 0x800B0109; }},
      {"encoder gives no length", [](FakeCertificate& c) { c.encoder_length_zero = true; }},
      {"encoding fails", [](FakeCertificate& c) { c.encoder_fails = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptBothLocations();
    FakeCertificate bad = Cert("bad");
    c.spoil(bad);
    stores().stores[u"ROOT"] = {{Cert("a"), bad, Cert("b")}};
    EXPECT_EQ(CollectRootCertificates({"ROOT"}), Pems({"a", "b", "a", "b"}));
    EXPECT_TRUE(Lines().empty());
    ResetFakes();
  }
}

TEST_F(CertificateWalk, TextEndsAtItsFirstZeroByte) {
  ScriptBothLocations();
  FakeCertificate certificate = Cert("z");
  certificate.pem = std::string("-----BEGIN\0tail", 15);
  stores().stores[u"ROOT"] = {{certificate}};
  EXPECT_EQ(CollectRootCertificates({"ROOT"}),
            (std::vector<std::string>{"-----BEGIN", "-----BEGIN"}));
}

TEST_F(CertificateWalk, LocationStoreThatCannotOpenStopsTheWalk) {
  ScriptBothLocations();
  stores().stores.erase(u"CurrentUser");
  EXPECT_TRUE(CollectRootCertificates({}).empty());
  const std::vector<DiagnosticLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stream, DiagnosticStream::kWideStandardError);
  EXPECT_EQ(lines[0].text, "CurrentUser could not be opened..\n");
  EXPECT_TRUE(CallsStartingWith("OpenSystemStore LocalMachine").empty());
}

TEST_F(CertificateWalk, SecondLocationStoreThatCannotOpenKeepsWhatWasCollected) {
  ScriptBothLocations();
  stores().stores.erase(u"LocalMachine");
  EXPECT_EQ(CollectRootCertificates({"ROOT"}), Pems({"a", "b"}));
  const std::vector<DiagnosticLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "LocalMachine could not be opened..\n");
}

TEST_F(CertificateWalk, LocationStoreThatCannotCloseIsReportedAndTheWalkGoesOn) {
  ScriptBothLocations();
  stores().stores[u"CurrentUser"].close_fails = true;
  EXPECT_EQ(CollectRootCertificates({"ROOT"}), Pems({"a", "b", "a", "b"}));
  const std::vector<DiagnosticLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stream, DiagnosticStream::kStandardError);
  EXPECT_EQ(lines[0].text, "Could not close the certificate store\n");
}

TEST_F(CertificateWalk, NamedStoreThatCannotOpenOrIsEmptyIsPassedOver) {
  ScriptBothLocations();
  stores().system_stores[kCurrentUser] = {u"MISSING", u"EMPTY", u"CA"};
  stores().stores[u"EMPTY"] = {};
  // A store that closes badly is not reported: only the location's own store is.
  stores().stores[u"CA"].close_fails = true;
  EXPECT_EQ(CollectRootCertificates({}), Pems({"b", "c", "a", "b"}));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(CertificateWalk, UnreadableSubjectNameEndsTheLocationNotTheWalk) {
  ScriptBothLocations();
  FakeCertificate nameless = Cert("nameless");
  nameless.name_fails = true;
  stores().stores[u"ROOT"] = {{Cert("a"), nameless, Cert("after")}};
  stores().stores[u"CA"] = {{Cert("c")}};
  stores().system_stores[kLocalMachine] = {u"CA", u"ROOT", u"CA"};
  // CurrentUser: a, then the failure ends ROOT and skips CA. LocalMachine: CA, then a and the
  // failure again, so its last CA is not visited.
  EXPECT_EQ(CollectRootCertificates({}), Pems({"a", "c", "a"}));
  const std::vector<DiagnosticLine> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (const DiagnosticLine& line : lines) {
    EXPECT_EQ(line.stream, DiagnosticStream::kStandardError);
    EXPECT_EQ(line.text, "CertificateGetName failed\n");
  }
  EXPECT_TRUE(CallsStartingWith("GetSimpleDisplayName after").empty());
  // The certificate in hand is released before its store is closed.
  const auto& calls = Calls();
  const auto freed = std::find(calls.begin(), calls.end(), "FreeCertificate nameless");
  ASSERT_NE(freed, calls.end());
  EXPECT_EQ(*std::next(freed), "CloseStore ROOT");
}

TEST_F(CertificateWalk, EveryChainIsFreedAndEveryStoreClosed) {
  ScriptBothLocations();
  stores().stores[u"ROOT"].certificates[0].policy_error = 1;
  CollectRootCertificates({});
  EXPECT_EQ(CallsStartingWith("GetChain").size(), CallsStartingWith("FreeChain").size());
  EXPECT_EQ(CallsStartingWith("OpenSystemStore").size(), CallsStartingWith("CloseStore").size());
  EXPECT_TRUE(CallsStartingWith("DropStore").empty());
}

TEST_F(CertificateWalk, StoreNamesAreListedPerLocationAsReportedWithoutOpeningAny) {
  ScriptBothLocations();
  stores().system_stores[kCurrentUser] = {u"Root", u"CA", u"My"};
  EXPECT_EQ(ListSystemStoreNames(), (std::vector<std::string>{"Root", "CA", "My", "ROOT"}));
  EXPECT_TRUE(CallsStartingWith("OpenSystemStore").empty());
  stores().location_enumeration_fails = true;
  EXPECT_TRUE(ListSystemStoreNames().empty());
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
