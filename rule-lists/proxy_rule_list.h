#pragma once

#include <map>
#include <string>
#include <vector>

namespace norvo::qvlibrary::nodeproxyresolver {

// A proxy rule list such as "http=p1:80;https=p2:443;p0:3128", split into scheme -> server
// entries. A bare server is stored under "default". The first entry for a key wins; each later
// one is rejected with a message, because the host's own resolver behaves the same way.
class ProxyRuleList {
 public:
  explicit ProxyRuleList(std::string text);

  // Adds every entry of text(). Call it once: a second call rejects each entry as a duplicate.
  void Parse();

  // Stores key -> server with the key's ASCII letters lower-cased, unless that key is already
  // stored; then the earlier entry stays and a message naming `server` is appended to errors().
  // Both must be non-empty.
  void AddEntry(std::string key, std::string server);

  // The server stored under `key`, compared byte for byte (the key is not folded), or nullptr.
  // The pointer stays valid for the life of the list: later entries never move earlier ones.
  const std::string* Find(const std::string& key) const;

  // The server stored under "default", or "" when there is none.
  std::string DefaultServer() const;

  // "" without errors; otherwise each message preceded by "\n", in the order they were found.
  std::string ErrorsText() const;

  const std::string& text() const { return text_; }
  const std::map<std::string, std::string>& entries() const { return entries_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  std::string text_;
  std::map<std::string, std::string> entries_;
  std::vector<std::string> errors_;
};

}  // namespace norvo::qvlibrary::nodeproxyresolver
