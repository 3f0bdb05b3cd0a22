#include "negotiate/negotiate_request.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fake/fake_platform_fixture.h"

namespace norvo::qvlibrary::nodeproxyresolver {
namespace {

using platform::fake::NegotiateCall;
using platform::fake::NegotiateScript;
using platform::fake::ThrowPoint;

// Hands the response to a function on whichever thread delivers it.
class CallbackRequest final : public NegotiateRequest {
 public:
  explicit CallbackRequest(std::function<void(const NegotiateResponse&)> callback)
      : callback_(std::move(callback)) {}
  void Deliver(std::unique_ptr<NegotiateRequest> /*self*/) override { callback_(response); }

 private:
  const std::function<void(const NegotiateResponse&)> callback_;
};

void Queue(const std::string& spn, const std::string& username, const std::string& password,
           const std::string& domain, std::function<void(const NegotiateResponse&)> callback) {
  QueueNegotiateRequest(std::make_unique<CallbackRequest>(std::move(callback)), spn, username,
                        password, domain);
}

class NegotiateRequestTest : public FakePlatformTest {
 protected:
  static platform::fake::FakeNegotiate& negotiate() { return fake().negotiate; }

  struct Outcome {
    NegotiateResponse response;
    std::thread::id thread;
    int calls = 0;
  };

  // Queues one request and waits for its callback; the callback's thread is recorded.
  static Outcome Run(const NegotiateScript& script, const std::string& spn = "HTTP/proxy",
                     const std::string& username = "", const std::string& password = "",
                     const std::string& domain = "") {
    negotiate().SetScript(script);
    auto outcome = std::make_shared<Outcome>();
    std::promise<void> done;
    auto finished = done.get_future();
    Queue(spn, username, password, domain, [outcome, &done](const NegotiateResponse& response) {
      outcome->response = response;
      outcome->thread = std::this_thread::get_id();
      if (++outcome->calls == 1) done.set_value();
    });
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A second call would arrive on the same pool thread right after the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return *outcome;
  }

  static std::vector<std::string> Operations() {
    std::vector<std::string> names;
    for (const NegotiateCall& call : negotiate().TakeCalls()) names.emplace_back(call.operation);
    return names;
  }
};

TEST_F(NegotiateRequestTest, FirstLegGivesOneLineOfBase64AndMoreFromTheStatus) {
  struct Row {
    const char* label;
    platform::SecurityStatus status;
    bool more;
    bool completes;
  };
  constexpr bool kMore = true, kLastLeg = false;
  constexpr bool kCompletes = true, kNoCompletion = false;
  const Row rows[] = {
      {"SEC_E_OK", platform::kSecEOk, kLastLeg, kNoCompletion},
      {"SEC_I_CONTINUE_NEEDED", platform::kSecIContinueNeeded, kMore, kNoCompletion},
      {"SEC_I_COMPLETE_NEEDED", platform::kSecICompleteNeeded, kLastLeg, kCompletes},
      {"SEC_I_COMPLETE_AND_CONTINUE", platform::kSecICompleteAndContinue, kMore, kCompletes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    NegotiateScript script;
    script.initialize_status = row.status;
    script.token_length = 100;  // Longer than one 64-character line of Base64.
    const Outcome outcome = Run(script);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.error, "");
    EXPECT_EQ(outcome.response.more, row.more);
    ASSERT_EQ(outcome.response.data.size(), 136u);
    EXPECT_EQ(outcome.response.data.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(outcome.response.data.rfind("TlRMTVNTUAAI", 0), 0u);  // "NTLMSSP\0" then 8.
    std::vector<std::string> expected = {"QueueUserWorkItem", "AcquireCredentialsHandle",
                                         "AllocateTokenBuffer", "InitializeSecurityContext"};
    if (row.completes) expected.push_back("CompleteAuthToken");
    expected.insert(expected.end(), {"CryptBinaryToString", "CryptBinaryToString"});
    EXPECT_EQ(Operations(), expected);
  }
}

TEST_F(NegotiateRequestTest, EveryFailureGivesItsTextWithNoDataAndNoMore) {
  struct Row {
    const char* label;
    NegotiateScript script;
    std::string error;
  };
  auto with = [](auto change) {
    NegotiateScript script;
    change(script);
    return script;
  };
  const Row rows[] = {
      {"acquire", with([](NegotiateScript& s) { s.acquire_status = platform::kSecENoCredentials; }),
       "Error acquiring security credentials handle -2146893042\n"},
      {"allocation", with([](NegotiateScript& s) { s.allocation_fails = true; }),
       "Could not allocate memory for return data"},
      {"initialize",
       with([](NegotiateScript& s) { s.initialize_status = platform::kSecETargetUnknown; }),
       "Error initializing security context -2146893053\n"},
      {"token longer than the buffer", with([](NegotiateScript& s) { s.token_length = 12001; }),
       "Error initializing security context -2146893023\n"},
      {"completion reuses the acquire text", with([](NegotiateScript& s) {
         s.initialize_status = platform::kSecICompleteNeeded;
         s.complete_status = platform::kSecEInternalError;
       }),
       "Error acquiring security credentials handle -2146893052\n"},
      {"measuring the Base64", with([](NegotiateScript& s) { s.measure_fails = true; }),
       "Error encoding the security token as Base64"},
      {"encoding the Base64", with([](NegotiateScript& s) { s.encode_fails = true; }),
       "Error encoding the security token as Base64"},
      {"encoder reports more than its room",
       with([](NegotiateScript& s) { s.encode_overreports = true; }),
       "Error encoding the security token as Base64"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome outcome = Run(row.script);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.error, row.error);
    EXPECT_EQ(outcome.response.data, "");
    EXPECT_FALSE(outcome.response.more);
  }
}

TEST_F(NegotiateRequestTest, AnExceptionAnywhereGivesTheUnknownExceptionText) {
  for (ThrowPoint point : {ThrowPoint::kAcquire, ThrowPoint::kInitialize, ThrowPoint::kComplete,
                           ThrowPoint::kEncode}) {
    SCOPED_TRACE(static_cast<int>(point));
    NegotiateScript script;
    script.initialize_status = platform::kSecICompleteNeeded;
    script.throw_point = point;
    const Outcome outcome = Run(script);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response.error, "Unknown exception trying to get negotiation token");
    EXPECT_EQ(outcome.response.data, "");
  }
}

TEST_F(NegotiateRequestTest, TheLargestTokenThatFitsTheBufferIsEncoded) {
  NegotiateScript script;
  script.token_length = 12000;
  const Outcome outcome = Run(script);
  EXPECT_EQ(outcome.response.error, "");
  EXPECT_EQ(outcome.response.data.size(), 16000u);
}

TEST_F(NegotiateRequestTest, AnEncoderWithoutTerminatorIsReadOnlyAsFarAsItReported) {
  NegotiateScript script;
  script.encode_without_terminator = true;
  const Outcome outcome = Run(script);
  EXPECT_EQ(outcome.response.error, "");
  // The length the encoder reported on its second call: the whole buffer it was given.
  EXPECT_EQ(outcome.response.data, std::string(59, 'A'));
}

TEST_F(NegotiateRequestTest, AQueueingFailureCallsBackAtOnceOnTheCallingThread) {
  NegotiateScript script;
  script.queue_fails = true;
  const Outcome outcome = Run(script);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.thread, std::this_thread::get_id());
  EXPECT_EQ(outcome.response.error, "Error creating worker thread");
  EXPECT_EQ(Operations(), std::vector<std::string>{"QueueUserWorkItem"});
}

TEST_F(NegotiateRequestTest, TheWorkIsQueuedWithImpersonationAndRunsOnAnotherThread) {
  const Outcome outcome = Run(NegotiateScript());
  EXPECT_NE(outcome.thread, std::this_thread::get_id());
  const std::vector<NegotiateCall> calls = negotiate().TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].operation, "QueueUserWorkItem");
  EXPECT_EQ(calls[0].flags, 0x100u);
}

TEST_F(NegotiateRequestTest, TheIdentityIsPassedOnlyWithAUsername) {
  struct Row {
    const char* label;
    std::string username, password, domain;
    bool with_identity;
    std::string text;
  };
  constexpr bool kIdentity = true, kSignedInUser = false;
  const Row rows[] = {
      {"signed-in user whatever the domain and password", "", "secret", "CORP", kSignedInUser,
       "Negotiate"},
      {"explicit", "alice", "s\xc3\xa9same", "CORP", kIdentity,
       "Negotiate|alice|CORP|s\xc3\xa9same"},
      {"empty domain and password", "alice", "", "", kIdentity, "Negotiate|alice||"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Run(NegotiateScript(), "HTTP/proxy", row.username, row.password, row.domain);
    const std::vector<NegotiateCall> calls = negotiate().TakeCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[1].operation, "AcquireCredentialsHandle");
    EXPECT_EQ(calls[1].flags, 2u);  // Outbound.
    EXPECT_EQ(calls[1].with_identity, row.with_identity);
    EXPECT_EQ(calls[1].text, row.text);
    EXPECT_EQ(calls[2].buffer_size, 12000u);
    EXPECT_EQ(calls[3].flags, 0x10u);  // Confidentiality.
  }
}

TEST_F(NegotiateRequestTest, AnEmptyTargetReachesThePackage) {
  Run(NegotiateScript(), "");
  const std::vector<NegotiateCall> calls = negotiate().TakeCalls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[3].operation, "InitializeSecurityContext");
  EXPECT_EQ(calls[3].text, "");
}

TEST_F(NegotiateRequestTest, RequestsOutstandingTogetherEachGetOneCallback) {
  negotiate().SetScript(NegotiateScript());
  constexpr int kRequests = 32;
  std::mutex mutex;
  std::vector<int> calls(kRequests, 0);
  std::promise<void> all_done;
  int finished = 0;
  for (int i = 0; i < kRequests; ++i) {
    Queue("HTTP/proxy" + std::to_string(i), "", "", "", [&, i](const NegotiateResponse& response) {
      EXPECT_EQ(response.error, "");
      std::lock_guard<std::mutex> lock(mutex);
      ++calls[i];
      if (++finished == kRequests) all_done.set_value();
    });
  }
  ASSERT_EQ(all_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(calls, std::vector<int>(kRequests, 1));
}

}  // namespace
}  // namespace norvo::qvlibrary::nodeproxyresolver
