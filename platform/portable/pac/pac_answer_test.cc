#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/portable/pac/pac_script.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

struct AnswerCase {
  const char* answer;
  std::vector<ProxyEntry> entries;
};

TEST(ParsePacAnswer, ReadsEntriesInOrderAndPassesOverWhatItCannotUse) {
  const AnswerCase cases[] = {
      {"DIRECT", {{}}},
      {"PROXY w3proxy.example:8080; PROXY mozilla.example:8081",
       {{ProxyKind::kProxy, "w3proxy.example:8080"}, {ProxyKind::kProxy, "mozilla.example:8081"}}},
      {"PROXY p.example:8080; SOCKS s.example:1080; DIRECT",
       {{ProxyKind::kProxy, "p.example:8080"}, {ProxyKind::kSocks, "s.example:1080"}, {}}},
      // Kinds case-blind; HTTP is PROXY's other name; white space around anything.
      {"  proxy a:1 ;https b:2;\tSocks4 c:3 ; socks5  d:4;direct ",
       {{ProxyKind::kProxy, "a:1"},
        {ProxyKind::kHttps, "b:2"},
        {ProxyKind::kSocks4, "c:3"},
        {ProxyKind::kSocks5, "d:4"},
        {}}},
      {"HTTP h:80", {{ProxyKind::kProxy, "h:80"}}},
      {"PROXY [2001:db8::1]:3128", {{ProxyKind::kProxy, "[2001:db8::1]:3128"}}},
      // Unknown kinds, a proxy without a server, junk after a server or after DIRECT: passed over.
      {"QUIC q:443; PROXY; PROXY a:1 extra; DIRECT now; SOCKS5 s:1", {{ProxyKind::kSocks5, "s:1"}}},
      {"PROXYa:1; DIRECTPROXY b:2", {}},
      {"", {}},
      {";;; ;", {}},
      {"junk", {}},
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(ParsePacAnswer(c.answer), c.entries) << c.answer;
  }
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
