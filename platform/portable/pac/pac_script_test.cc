// Loading and evaluating, hostile scripts included: each must end as a failed script within
// its limits, never crash, hang or take the process down.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/portable/pac/pac_script.h"
#include "platform/portable/pac/scripted_pac_host.h"

namespace norvo::qvlibrary::nodeproxyresolver::platform::pac {
namespace {

using std::chrono::milliseconds;

// Tighter than the defaults so that scripts meant to hit a limit do so quickly: 200 ms of running
// and an 8 MiB heap, while the lookup limits keep their defaults. The bound of 2000 ms used in
// several tests is ten of these deadlines, and the 100 MiB strings they build are far over this
// heap.
PacLimits ShortLimits() {
  PacLimits limits;
  limits.deadline = milliseconds(200);
  limits.memory_bytes = 8 * 1024 * 1024;
  return limits;
}

// The outcome of FindProxy for `body` as FindProxyForURL's body, with the text appended.
struct Evaluation {
  PacOutcome outcome;
  std::string text;
  // Times FindProxy alone, without loading; zero when the script did not load.
  milliseconds took;
};

// Loads a fresh script on every call, so globals set by one body cannot reach the next. The
// closing brace is joined on the same line as the body's end, so a body ending in a `//` comment
// would swallow it and fail to load.
Evaluation EvaluateBody(ScriptedPacHost& host, const std::string& body,
                        PacLimits limits = ShortLimits()) {
  PacLoadResult loaded =
      PacScript::Load("function FindProxyForURL(url, host) {" + body + "}", host, limits);
  EXPECT_TRUE(loaded.script) << loaded.message;
  // EXPECT_TRUE records the failure but runs on, and ASSERT_TRUE cannot be used in a function that
  // returns a value, so this return is what keeps the null script from being dereferenced below.
  if (!loaded.script) return {PacOutcome::kThrew, loaded.message, {}};
  const auto started = std::chrono::steady_clock::now();
  PacResult result = loaded.script->FindProxy("http://www.example/", "www.example");
  return {result.outcome, result.text,
          std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - started)};
}

TEST(PacScriptLoad, TellsWhyAScriptCannotBeUsed) {
  ScriptedPacHost host;
  // Function declarations are hoisted, so in the sources that throw, loop or allocate before
  // `function FindProxyForURL() {}` the function already exists. Their failure therefore comes
  // from the top-level code and not from a missing function. Names are matched by case, which is
  // why `findProxyForUrl` counts as no function.
  struct LoadCase {
    const char* source;
    PacLoadError error;
    // Text the diagnostic must contain. Empty where the wording does not matter: find("") gives 0,
    // which is never npos, so the check then passes for whatever message there is.
    const char* in_message;
  } cases[] = {
      {"function FindProxyForURL(url, host) { return 'DIRECT' ", PacLoadError::kSyntaxError,
       "SyntaxError"},
      {"function findProxyForUrl(url, host) { return 'DIRECT'; }", PacLoadError::kNoFunction,
       "FindProxyForURL"},
      {"var FindProxyForURL = 'DIRECT';", PacLoadError::kNoFunction, "FindProxyForURL"},
      {"", PacLoadError::kNoFunction, "FindProxyForURL"},
      {"throw new Error('not today'); function FindProxyForURL() {}", PacLoadError::kSyntaxError,
       "not today"},
      {"while (true) {} function FindProxyForURL() {}", PacLoadError::kTimedOut, ""},
      {"var s = 'x'.repeat(100 * 1024 * 1024); function FindProxyForURL() {}",
       PacLoadError::kOutOfMemory, ""},
      {"\xff\xfe\x80 function FindProxyForURL() {}", PacLoadError::kSyntaxError, ""},
  };
  for (const LoadCase& c : cases) {
    PacLoadResult loaded = PacScript::Load(c.source, host, ShortLimits());
    EXPECT_FALSE(loaded.script) << c.source;
    EXPECT_EQ(loaded.error, c.error) << c.source;
    EXPECT_NE(loaded.message.find(c.in_message), std::string::npos) << loaded.message;
  }
  // A source larger than the heap may hold.
  PacLoadResult huge = PacScript::Load(std::string(16 * 1024 * 1024, ' '), host, ShortLimits());
  // 16 MiB of spaces against an 8 MiB heap. Spaces alone are a valid script, so without the size
  // refusal the error would be kNoFunction, as for the empty source above.
  EXPECT_EQ(huge.error, PacLoadError::kOutOfMemory);
}

// Tries 206 limits, from 1 byte to just under 200 KiB. At each one the script may fail to load,
// load and then run short in FindProxy, or answer correctly; running out of memory is the one
// failure accepted at either stage.
TEST(PacScriptLoad, LimitsTooSmallForTheEngineItselfFailCleanly) {
  ScriptedPacHost host;
  // Every limit from nothing up to what the engine and a small script need, in steps that land
  // the refusal at many different points of making the heap, loading and evaluating.
  for (std::size_t bytes = 1; bytes < 200 * 1024; bytes += 997) {
    PacLimits limits;
    limits.memory_bytes = bytes;
    PacLoadResult loaded = PacScript::Load(
        "var table = {}; for (var i = 0; i < 100; i++) table['k' + i] = 'PROXY p' + i + ':1';"
        "function FindProxyForURL(url, host) { return table['k' + host.length]; }",
        host, limits);
    if (!loaded.script) {
      EXPECT_EQ(loaded.error, PacLoadError::kOutOfMemory) << bytes << ": " << loaded.message;
      continue;
    }
    PacResult result = loaded.script->FindProxy("http://abcdefgh/", "abcdefgh");
    if (result.outcome != PacOutcome::kAnswer) {
      EXPECT_EQ(result.outcome, PacOutcome::kOutOfMemory) << bytes << ": " << result.text;
    } else {
      // "abcdefgh" has 8 characters, so the script reads table['k8'], which its top level filled
      // with 'PROXY p8:1'. A damaged table that still gave an answer would show here.
      EXPECT_EQ(result.text, "PROXY p8:1");
    }
  }
}

TEST(PacScriptLoad, PrefersTheIpv6ExtensionsEntryPoint) {
  ScriptedPacHost host;
  PacLoadResult both = PacScript::Load(
      "function FindProxyForURL(u, h) { return 'PROXY old:1'; }"
      "function FindProxyForURLEx(u, h) { return 'PROXY new:1; ' + u + ' ' + h; }",
      host);
  // ASSERT rather than EXPECT, since the lines below go through the pointer. The answer echoes
  // both arguments, which shows that url and host arrive in that order and that FindProxy hands
  // the text back without parsing it.
  ASSERT_TRUE(both.script);
  EXPECT_TRUE(both.script->UsesIpv6Extensions());
  EXPECT_EQ(both.script->FindProxy("http://a.example/x", "a.example").text,
            "PROXY new:1; http://a.example/x a.example");
  PacLoadResult plain =
      PacScript::Load("function FindProxyForURL(u, h) { return 'DIRECT'; }", host);
  ASSERT_TRUE(plain.script);
  EXPECT_FALSE(plain.script->UsesIpv6Extensions());
  EXPECT_EQ(plain.script->FindProxy("http://a/", "a").text, "DIRECT");
}

// Each body tries to outlast the stop in its own way. If the stop were an ordinary exception,
// `catch (e) {}` would absorb it and `continue` inside `finally` would discard it, and both loops
// would go on. The string loop starts over past 1000 characters so that it meets the deadline and
// not the memory limit. The shExpMatch body spends its time inside one helper call, where only the
// matcher's periodic tick can end it.
TEST(PacScript, ScriptsThatLoopAreStoppedAtTheDeadline) {
  ScriptedPacHost host;
  const char* loops[] = {
      "while (true) {}",
      "for (;;) { try { for (;;) {} } catch (e) {} }",
      "for (;;) { try { for (;;) {} } finally { continue; } }",
      "function f() { return f(); } return f();",  // A tail call: no stack grows.
      "var s = ''; for (;;) { s = s.length > 1000 ? '' : s + 'x'; }",
      // Each of a million starting points matches half a million characters before failing.
      "return shExpMatch('a'.repeat(1 << 20), '*' + 'a'.repeat(1 << 19) + 'b');",
  };
  for (const char* body : loops) {
    Evaluation result = EvaluateBody(host, body);
    EXPECT_EQ(result.outcome, PacOutcome::kTimedOut) << body << ": " << result.text;
    // Stopped, not left running: well within ten deadlines, whatever the machine's load.
    EXPECT_LT(result.took, milliseconds(2000)) << body;
  }
}

// The 600 ms delay lies between the 500 ms running deadline and the default 1000 ms for one
// lookup. If waiting were charged to the script, the check reached during the loop would give
// kTimedOut instead of an answer.
TEST(PacScript, TimeSpentWaitingForNamesDoesNotCountAgainstTheDeadline) {
  ScriptedPacHost host;
  host.ipv4_names["slow.example"] = {"10.0.0.1"};
  host.lookup_delay = milliseconds(600);
  PacLimits limits = ShortLimits();
  limits.deadline = milliseconds(500);
  // A lookup longer than the deadline, then work enough for the deadline to be checked.
  Evaluation result = EvaluateBody(host,
                                   "var address = dnsResolve('slow.example');"
                                   "for (var i = 0; i < 1000000; i++) {}"
                                   "return 'PROXY ' + address + ':1';",
                                   limits);
  EXPECT_EQ(result.outcome, PacOutcome::kAnswer) << result.text;
  EXPECT_EQ(result.text, "PROXY 10.0.0.1:1");
}

// Covers one oversized request, a string that doubles (2^23 characters is already 8 MiB), a great
// many small objects, and a huge array joined into text. All four run in the same script, so
// memory kept from one failure would show up in the calls after it.
TEST(PacScript, ScriptsThatAskForTooMuchMemoryFailAndTheScriptStaysUsable) {
  ScriptedPacHost host;
  PacLoadResult loaded = PacScript::Load(
      "function FindProxyForURL(url, host) {"
      "  if (host == 'string') return 'x'.repeat(100 * 1024 * 1024);"
      "  if (host == 'doubling') { var s = 'x'; for (;;) s += s; }"
      "  if (host == 'objects') { var a = []; for (;;) a.push({n: a.length}); }"
      "  if (host == 'array') return String(new Array(1e9).join('x'));"
      "  return 'DIRECT';"
      "}",
      host, ShortLimits());
  ASSERT_TRUE(loaded.script);
  for (const char* kind : {"string", "doubling", "objects", "array"}) {
    PacResult result = loaded.script->FindProxy("http://x/", kind);
    EXPECT_EQ(result.outcome, PacOutcome::kOutOfMemory) << kind << ": " << result.text;
    // The ordinary call after each failure is the real check: the heap must have recovered enough
    // to run the function again.
    EXPECT_EQ(loaded.script->FindProxy("http://x/", "fine").text, "DIRECT") << kind;
  }
}

TEST(PacScript, FailuresCarryTheScriptsOwnMessage) {
  ScriptedPacHost host;
  Evaluation thrown = EvaluateBody(host, "throw new TypeError('no proxy\\nfor you');");
  EXPECT_EQ(thrown.outcome, PacOutcome::kThrew);
  // The C++ literal's `\\n` reaches the script as `\n`, a real line break in the message. It comes
  // out as a space because diagnostics are kept to one line.
  EXPECT_EQ(thrown.text, "TypeError: no proxy for you");
  // What was thrown is turned into text within the deadline, even when that loops.
  Evaluation hostile = EvaluateBody(host, "throw {toString: function() { for (;;) {} }};");
  // The outcome stays kThrew although the time went into toString: the script had already thrown,
  // and only the making of the text was cut short. That text is left unchecked.
  EXPECT_EQ(hostile.outcome, PacOutcome::kThrew);
  EXPECT_LT(hostile.took, milliseconds(2000));
}

// No conversion is attempted: ['DIRECT'], the object with a toString and the String object would
// all become "DIRECT" if it were. The empty body returns undefined.
TEST(PacScript, AnswersThatAreNotStringsAreReportedAsSuch) {
  ScriptedPacHost host;
  for (const char* body :
       {"return null;", "", "return 5;", "return ['DIRECT'];",
        "return {toString: function() { return 'DIRECT'; }};", "return new String('DIRECT');"}) {
    EXPECT_EQ(EvaluateBody(host, body).outcome, PacOutcome::kNotAString) << body;
  }
}

// Looks for names that script environments often provide, first as properties of the global
// object, then through eval and new Function, which could otherwise be ways round a restricted
// scope. `typeof` gives 'undefined' for an undeclared name instead of throwing.
TEST(PacScript, ScriptsReachNothingButTheHelpers) {
  ScriptedPacHost host;
  Evaluation result = EvaluateBody(
      host,
      "var names = ['require', 'print', 'alert', 'console', 'process', 'Duktape', 'module',"
      "             'exports', 'load', 'readFile', 'XMLHttpRequest', 'fetch', 'importScripts'];"
      "var found = names.filter(function (n) { return typeof this[n] !== 'undefined'; }, this);"
      "var fromEval = eval('typeof Duktape') + ' ' + new Function('return typeof require')();"
      "return found.join(',') + '|' + fromEval + '|' + typeof dnsResolve;");
  // Nothing before the first bar means that no listed name was found; 'function' at the end shows
  // that the helpers are present.
  EXPECT_EQ(result.text, "|undefined undefined|function");
}

// Run on a thread whose stack is the given size, as the library's pool threads may be small.
void OnStackOf(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  // pthread_create takes a plain function pointer, to which a lambda converts only when it
  // captures nothing, so the work travels as the void* argument instead.
  auto run = [](void* routine) -> void* {
    (*static_cast<const std::function<void()>*>(routine))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  // The thread uses `work`, and whatever it captured by reference, from the caller's frame.
  // Joining before returning is what keeps them alive.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A sixteenth of the stack a pool thread gets by default (8 MiB); the sanitizers' frames are
// several times larger, so their builds allow half of it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PAC_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(PAC_TEST_SANITIZED)
constexpr std::size_t kSmallStack = 4 * 1024 * 1024;
#else
constexpr std::size_t kSmallStack = 512 * 1024;
#endif

TEST(PacScript, DeepRecursionFailsWithinASmallStack) {
  ScriptedPacHost host;
  // 20,000 nested parentheses, to drive the parser deep rather than the running script.
  const std::string nested = std::string(20000, '(') + "1" + std::string(20000, ')');
  OnStackOf(kSmallStack, [&] {
    // The bodies recurse through different machinery: script calls, conversion to string, array
    // callbacks, matching and compiling expressions, and JSON in both directions. A real stack
    // overflow would kill the whole test process, so each has to be refused as an error before the
    // 512 KiB run out. In the last body, 40 letters can be split among the nested repeats in 2^39
    // ways.
    const char* bodies[] = {
        "function f() { return 1 + f(); } return f();",
        "var o = {}; o.toString = function () { return String(o); }; return String(o);",
        "function f() { return [1].map(f); } return String(f());",
        "return String(/((((((((((a))))))))))*/.exec('a'.repeat(100000)));",
        "return String(new RegExp('('.repeat(50000) + ')'.repeat(50000)));",
        "return JSON.stringify(JSON.parse('['.repeat(100000) + ']'.repeat(100000)));",
        "var a = []; for (var i = 0; i < 20000; i++) a = [a]; return JSON.stringify(a);",
        // Backtracking without end: stopped by the expression's step budget, promptly.
        "return String(/(a+)+b/.test('a'.repeat(40)));",
    };
    for (const char* body : bodies) {
      Evaluation result = EvaluateBody(host, body);
      // kThrew and not kTimedOut: a depth or step limit has to end these, before the deadline
      // does.
      EXPECT_EQ(result.outcome, PacOutcome::kThrew) << body;
      EXPECT_LT(result.took, milliseconds(2000)) << body;
    }
    PacLoadResult loaded =
        PacScript::Load("function FindProxyForURL() { return " + nested + "; }", host);
    // Parsing that goes too deep is reported like any other source that fails to load.
    EXPECT_EQ(loaded.error, PacLoadError::kSyntaxError);
  });
}

TEST(PacScript, HelpersGivenHugeAddressListsAnswerPromptly) {
  ScriptedPacHost host;
  // The lists have a million entries each, about 12 MB of IPv6 text and 9 MB of IPv4 text, which
  // would not fit in the 8 MiB of ShortLimits.
  PacLimits limits = ShortLimits();
  limits.memory_bytes = 64 * 1024 * 1024;
  limits.deadline = milliseconds(5000);
  Evaluation result =
      EvaluateBody(host,
                   "var v6 = '2001:db8::1;'.repeat(999999) + '2001:db8::1';"
                   "var v4 = '10.0.0.1;'.repeat(999999) + '10.0.0.1';"
                   "return [sortIpAddressList(v6), isInNetEx(v4, '192.168.0.0/16'),"
                   "        isInNetEx(v4 + ';192.168.1.1', '192.168.0.0/16')].join();",
                   limits);
  EXPECT_EQ(result.outcome, PacOutcome::kAnswer) << result.text.substr(0, 200);
  // The leading comma means that sortIpAddressList contributed an empty entry. The last call adds
  // one matching address after a million others, so its 'true' shows that the list is read to its
  // end. EXPECT_TRUE with a shortened text keeps a wrong answer of megabytes out of the log.
  EXPECT_TRUE(result.text == ",false,true") << result.text.substr(0, 200);
  // Well below the 5000 ms deadline, so the helpers have to be quick in themselves and not merely
  // be stopped.
  EXPECT_LT(result.took, milliseconds(2000));
}

TEST(PacScript, HelpersGivenBadArgumentsAnswerAsForAMiss) {
  ScriptedPacHost host;
  // Each helper with no arguments, wrong types, too many, and strings far too long.
  Evaluation result = EvaluateBody(host, R"(
      var helpers = ['isPlainHostName', 'dnsDomainIs', 'localHostOrDomainIs', 'isResolvable',
                     'isInNet', 'dnsResolve', 'convert_addr', 'dnsDomainLevels', 'shExpMatch',
                     'weekdayRange', 'dateRange', 'timeRange', 'isResolvableEx', 'dnsResolveEx',
                     'isInNetEx', 'sortIpAddressList'];
      var huge = 'x.'.repeat(1 << 20);
      var argumentLists = [[], [5, 6, 7], [{}, [], null], [undefined, true, NaN],
                           [huge, huge, huge], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]];
      var out = [];
      helpers.forEach(function (name) {
        var answers = argumentLists.map(function (list) {
          return String(this[name].apply(null, list));
        }, this);
        out.push(name + '=' + answers.join(','));
      }, this);
      return out.join(' ');)",
                                   [] {
                                     PacLimits limits = ShortLimits();
                                     limits.deadline = milliseconds(5000);
                                     return limits;
                                   }());
  ASSERT_EQ(result.outcome, PacOutcome::kAnswer) << result.text;
  // Each row has one answer per argument list: none, numbers, objects and null, undefined with
  // true and NaN, the huge string, then ten numbers. The fifth column differs where the huge
  // string is compared with itself and so matches; its 2^20 dots give dnsDomainLevels 1048576. Six
  // empty answers joined by commas leave the five commas of dnsResolveEx.
  EXPECT_EQ(result.text,
            "isPlainHostName=false,false,false,false,false,false "
            "dnsDomainIs=false,false,false,false,true,false "
            "localHostOrDomainIs=false,false,false,false,true,false "
            "isResolvable=false,false,false,false,false,false "
            "isInNet=false,false,false,false,false,false "
            "dnsResolve=null,null,null,null,null,null "
            "convert_addr=null,null,null,null,null,null "
            "dnsDomainLevels=0,0,0,0,1048576,0 "
            "shExpMatch=false,false,false,false,true,false "
            "weekdayRange=false,false,false,false,false,false "
            "dateRange=false,false,false,false,false,false "
            "timeRange=false,false,false,false,false,false "
            "isResolvableEx=false,false,false,false,false,false "
            "dnsResolveEx=,,,,, "
            "isInNetEx=false,false,false,false,false,false "
            "sortIpAddressList=,,,,,");
  EXPECT_TRUE(host.asked.empty());  // No name too long for DNS was looked up.
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver::platform::pac
