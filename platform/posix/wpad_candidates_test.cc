#include "platform/posix/wpad_candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver::platform::posix {
namespace {

using Names = std::vector<std::string>;

TEST(WpadCandidatesTest, SearchDomainsAsTheResolverReadsThem) {
  const struct {
    const char* text;
    Names domains;
  } rows[] = {
      {"", {}},
      {"nameserver 127.0.0.1\n", {}},
      {"search a.example b.example\n", {"a.example", "b.example"}},
      {"search\ta.example  b.example \r\n", {"a.example", "b.example"}},
      // The last of search and domain wins; domain names one.
      {"search a.example\ndomain c.example d.example\n", {"c.example"}},
      {"domain c.example\nsearch a.example\n", {"a.example"}},
      {"search a.example # note\n", {"a.example"}},
      {"# search commented.example\n;search too.example\n", {}},
      {"searching x.example\nsearch", {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ResolverSearchDomains(row.text), row.domains) << row.text;
  }
}

TEST(WpadCandidatesTest, EachDomainAndItsParentsDownToTwoLabels) {
  const struct {
    const char* label;
    Names search;
    const char* host;
    Names names;
  } rows[] = {
      {"nothing known", {}, "vm", {}},
      {"the host's own domain",
       {},
       "pc.eng.corp.example",
       {"wpad.eng.corp.example", "wpad.corp.example"}},
      {"search list first, then the host's domain, each once",
       {"Eng.Corp.Example.", "lab.test"},
       "pc.corp.example",
       {"wpad.eng.corp.example", "wpad.corp.example", "wpad.lab.test"}},
      {"a one-label domain names no WPAD host", {"corp", "example."}, "pc.corp", {}},
      {"names that are no host names are dropped",
       {"bad domain.example", "a..example", "x/y.example", ".lead.example"},
       "",
       {}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WpadHostNames(row.search, row.host), row.names) << row.label;
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::posix
