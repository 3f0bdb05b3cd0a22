#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sspi.h"

namespace norvo::qvlibrary::nodeproxyresolver {

// The outcome of one leg: `error` is empty on success, and then `token` holds the token for the
// server as one line of Base64 (empty when the package has nothing more to send) and `done` says
// whether the package reported the exchange complete.
struct NegotiateStep {
  std::string error;
  std::string token;
  bool done = false;
};

// One Negotiate conversation with a server: the credentials and the security context live
// between legs. Steps are serialized: a step is claimed on the caller's thread (BeginStep), run
// on any thread (RunStep), and a second claim while one runs is refused. Creating the context
// does no work; the first step acquires the credentials and then wipes the password.
class NegotiateContext {
 public:
  // `package` is the security package's name: "Negotiate", or "NTLM" for raw NTLM tokens.
  NegotiateContext(const std::string& spn, const std::string& username, const std::string& password,
                   const std::string& domain, const std::string& package = "Negotiate");
  NegotiateContext(const NegotiateContext&) = delete;
  NegotiateContext& operator=(const NegotiateContext&) = delete;
  ~NegotiateContext();  // Releases what Close would, and wipes the password.

  // Claims the next step, which takes a challenge exactly when it is not the first. Gives the
  // error text that refuses it, or nothing when the claim is the caller's to run.
  std::optional<std::string> BeginStep(bool with_challenge);

  // Runs the claimed step with the server's token (ignored on the first leg). Never throws.
  // A failed leg ends the conversation: its handles are released at once. A context closed
  // since the claim refuses the step without reaching the package.
  NegotiateStep RunStep(const std::vector<uint8_t>& challenge);

  // Gives up a claim whose step could not be started: the context stays where it was.
  void AbandonStep();

  // Releases the credentials and the context, now or, while a step runs, as it ends. Later
  // steps are refused.
  void Close();

 private:
  enum class Stage { kFirstLeg, kLaterLeg, kDone, kFailed, kClosed };

  NegotiateStep FirstLeg();
  NegotiateStep LaterLeg(const std::vector<uint8_t>& challenge);
  NegotiateStep Finish(platform::SecurityStatus status, std::vector<uint8_t>& token);
  // Ends the running step in `next`, or in kClosed when Close came meanwhile.
  void EndStep(Stage next);
  void Release();

  const std::string spn_;
  const std::string package_;
  const std::string username_;
  std::string password_;
  const std::string domain_;

  std::mutex mutex_;  // Guards the stage and the running flag; the handles belong to the step.
  Stage stage_ = Stage::kFirstLeg;
  bool running_ = false;
  bool claimed_first_leg_ = false;
  std::unique_ptr<platform::SecurityHandle> credentials_;
  std::unique_ptr<platform::SecurityHandle> context_;
};

// The texts a refused step rejects with.
inline constexpr char kStepRunningError[] =
    "A step of this Negotiate context is still running: wait for it before the next";
inline constexpr char kContextClosedError[] = "The Negotiate context is closed";
inline constexpr char kContextDoneError[] = "The Negotiate exchange is already complete";
inline constexpr char kContextFailedError[] =
    "The Negotiate context failed in an earlier step: create a new one";
inline constexpr char kFirstStepChallengeError[] =
    "The first step of a Negotiate context takes no challenge: pass null";
inline constexpr char kLaterStepChallengeError[] =
    "This step needs the server's challenge: the Base64 token of its Negotiate header";

}  // namespace norvo::qvlibrary::nodeproxyresolver
