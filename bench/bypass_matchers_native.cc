// The bench contender for lib/bypass-list.js and lib/no-proxy.js: the same two matchers in C++,
// reached through Node-API, with the same cache of parsed lists. Built for bench/ only. It reads
// URLs with a plain authority scan (no canonical forms) and reuses its string buffers, so it
// does at most the product's work per call: any advantage it shows is an upper bound.
#include <napi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kListCacheLimit = 64;

struct Target {
  std::string scheme;
  std::string host;
  int port = 0;
  bool ipv6 = false;
  bool ipv4 = false;
};

void Lower(std::string& text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

bool ReadIPv4(std::string_view text, uint32_t& value) {
  uint32_t result = 0;
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && end - at < 3)
      ++end;
    if (end == at || (end - at > 1 && text[at] == '0')) return false;
    const uint32_t part = static_cast<uint32_t>(std::stoul(std::string(text.substr(at, end - at))));
    if (part > 255) return false;
    result = result * 256 + part;
    ++parts;
    if (parts < 4) {
      if (end >= text.size() || text[end] != '.') return false;
      at = end + 1;
    } else if (end != text.size()) {
      return false;
    }
  }
  value = result;
  return true;
}

bool ReadTarget(const std::string& url, Target& target) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  target.scheme.assign(url, 0, colon);
  Lower(target.scheme);
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  const size_t at_sign = url.rfind('@', end);
  if (at_sign != std::string::npos && at_sign >= start) start = at_sign + 1;
  size_t host_end = end;
  target.ipv6 = url[start] == '[';
  if (target.ipv6) {
    host_end = url.find(']', start);
    if (host_end == std::string::npos || host_end > end) return false;
    target.host.assign(url, start + 1, host_end - start - 1);
    ++host_end;
  } else {
    host_end = url.find(':', start);
    if (host_end == std::string::npos || host_end > end) host_end = end;
    target.host.assign(url, start, host_end - start);
  }
  Lower(target.host);
  target.port = 0;
  if (host_end < end && url[host_end] == ':') target.port = std::atoi(url.c_str() + host_end + 1);
  if (target.port == 0) {
    if (target.scheme == "http" || target.scheme == "ws") target.port = 80;
    if (target.scheme == "https" || target.scheme == "wss") target.port = 443;
    if (target.scheme == "ftp") target.port = 21;
  }
  uint32_t ignored = 0;
  target.ipv4 = !target.ipv6 && ReadIPv4(target.host, ignored);
  return true;
}

bool WildcardMatches(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

template <typename Callback>
void ForEachEntry(const std::string& text, std::string_view separators, Callback callback) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(separators, at);
    if (start == std::string::npos) return;
    size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    callback(std::string_view(text).substr(start, end - start));
    at = end;
  }
}

struct BypassEntry {
  std::string host;
  std::string scheme;
  int port = 0;
  bool wildcard = false;
};

struct BypassList {
  bool local = false;
  bool loopback = true;
  std::vector<BypassEntry> entries;
};

BypassList ParseBypassList(std::string text) {
  Lower(text);
  BypassList list;
  ForEachEntry(text, "; \t\r\n\f\v", [&list](std::string_view entry) {
    if (entry == "<local>") {
      list.local = true;
    } else if (entry == "<-loopback>") {
      list.loopback = false;
    } else if (entry.front() != '<') {
      BypassEntry parsed;
      const size_t scheme_end = entry.find("://");
      if (scheme_end != std::string_view::npos) {
        parsed.scheme = std::string(entry.substr(0, scheme_end));
        entry.remove_prefix(scheme_end + 3);
      }
      std::string_view host = entry;
      if (!entry.empty() && entry.front() == '[') {
        const size_t close = entry.find(']');
        if (close == std::string_view::npos) return;
        host = entry.substr(1, close - 1);
        if (close + 1 < entry.size() && entry[close + 1] == ':')
          parsed.port = std::atoi(entry.data() + close + 2);
      } else if (const size_t colon = entry.find(':');
                 colon != std::string_view::npos && colon == entry.rfind(':')) {
        host = entry.substr(0, colon);
        parsed.port = std::atoi(std::string(entry.substr(colon + 1)).c_str());
      }
      parsed.host = std::string(host);
      parsed.wildcard = parsed.host.find('*') != std::string::npos;
      if (!parsed.host.empty()) list.entries.push_back(std::move(parsed));
    }
  });
  return list;
}

bool MatchesBypassList(const BypassList& list, const Target& target) {
  const bool loopback = target.ipv6 ? target.host == "::1"
                                    : (target.ipv4 ? target.host.compare(0, 4, "127.") == 0
                                                   : target.host == "localhost");
  if (list.loopback && loopback) return true;
  if (list.local && !target.ipv4 && !target.ipv6 && !target.host.empty() &&
      target.host.find('.') == std::string::npos) {
    return true;
  }
  for (const BypassEntry& entry : list.entries) {
    if (!entry.scheme.empty() && entry.scheme != target.scheme) continue;
    if (entry.port != 0 && entry.port != target.port) continue;
    if (entry.wildcard ? WildcardMatches(entry.host, target.host) : entry.host == target.host)
      return true;
  }
  return false;
}

struct NoProxyList {
  bool all = false;
  std::vector<std::string> names;
  std::vector<std::pair<uint32_t, unsigned>> ranges;
};

NoProxyList ParseNoProxy(std::string text) {
  NoProxyList list;
  list.all = text == "*";
  ForEachEntry(text, ", \t", [&list](std::string_view entry) {
    std::string name(entry);
    Lower(name);
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (!name.empty() && name.front() == '.') name.erase(0, 1);
    if (!name.empty()) list.names.push_back(name);
    const size_t slash = entry.find('/');
    uint32_t address = 0;
    if (ReadIPv4(entry.substr(0, slash), address)) {
      const int bits = slash == std::string_view::npos
                           ? 0
                           : std::atoi(std::string(entry.substr(slash + 1)).c_str());
      if (bits >= 0 && bits <= 32)
        list.ranges.emplace_back(address, bits == 0 ? 32u : static_cast<unsigned>(bits));
    }
  });
  return list;
}

bool MatchesNoProxy(const NoProxyList& list, const Target& target) {
  if (list.all) return true;
  if (target.ipv4) {
    uint32_t address = 0;
    ReadIPv4(target.host, address);
    for (const auto& [network, bits] : list.ranges) {
      const uint32_t mask = bits == 32 ? 0xffffffffu : ~(0xffffffffu >> bits);
      if (((address ^ network) & mask) == 0) return true;
    }
    return false;
  }
  std::string_view host = target.host;
  if (!target.ipv6 && !host.empty() && host.back() == '.') host.remove_suffix(1);
  for (const std::string& name : list.names) {
    if (name.size() > host.size()) continue;
    if (host.substr(host.size() - name.size()) != name) continue;
    if (name.size() == host.size() || host[host.size() - name.size() - 1] == '.') return true;
  }
  return false;
}

template <typename List>
class ListCache {
 public:
  template <typename Parse>
  const List& Get(const std::string& text, Parse parse) {
    auto found = lists_.find(text);
    if (found != lists_.end()) return found->second;
    if (lists_.size() >= kListCacheLimit) lists_.clear();
    return lists_.emplace(text, parse(text)).first->second;
  }

 private:
  std::unordered_map<std::string, List> lists_;
};

// Reused buffers: after the first calls, reading the arguments allocates nothing.
bool ReadString(napi_env env, napi_value value, std::string& out) {
  size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  out.resize(length);
  return napi_get_value_string_utf8(env, value, out.data(), length + 1, &length) == napi_ok;
}

template <typename List, typename Parse, typename Match>
Napi::Value Matches(const Napi::CallbackInfo& info, ListCache<List>& cache, Parse parse,
                    Match match) {
  static std::string list_text;
  static std::string url;
  static Target target;
  const Napi::Env env = info.Env();
  if (info.Length() < 2 || !ReadString(env, info[0], list_text) || !ReadString(env, info[1], url)) {
    Napi::TypeError::New(env, "list and url must be strings").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  if (!ReadTarget(url, target)) {
    Napi::TypeError::New(env, "Invalid URL").ThrowAsJavaScriptException();
    return env.Undefined();
  }
  return Napi::Boolean::New(env, match(cache.Get(list_text, parse), target));
}

Napi::Value MatchesBypassListEntry(const Napi::CallbackInfo& info) {
  static ListCache<BypassList> cache;
  return Matches(info, cache, ParseBypassList, MatchesBypassList);
}

Napi::Value MatchesNoProxyEntry(const Napi::CallbackInfo& info) {
  static ListCache<NoProxyList> cache;
  return Matches(info, cache, ParseNoProxy, MatchesNoProxy);
}

napi_value Init(napi_env raw_env, napi_value raw_exports) {
  const Napi::Env env(raw_env);
  Napi::Object exports(raw_env, raw_exports);
  exports.Set("matchesBypassList", Napi::Function::New(env, MatchesBypassListEntry));
  exports.Set("matchesNoProxy", Napi::Function::New(env, MatchesNoProxyEntry));
  return exports;
}

napi_module module_record = {
    1, 0, __FILE__, Init, "bypassMatchersBench", nullptr, {nullptr, nullptr, nullptr, nullptr}};

// The Linux add-ons export no symbol, so this one registers itself while it is being loaded.
__attribute__((constructor)) void RegisterAtLoad() { napi_module_register(&module_record); }

}  // namespace
