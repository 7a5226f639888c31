// HTTP authentication schemes and the process-wide registry that maps the first word of a
// "WWW-Authenticate" or "Proxy-Authenticate" challenge to the class that answers it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/IdHeaderList.h"
#include "util/IdComponentModel.h"

// What the caller does after a challenge was read.
enum TIdAuthStep : std::uint8_t {
  asAskProgram,   // credentials are missing: ask the program, then decide again
  asSendRequest,  // send the request again with the composed value
  asGiveUp,       // stop and report the failure
};

class TIdAuthentication;

// A class reference to TIdAuthentication or a descendant: its name and a way to make one.
struct TIdAuthenticationClass {
  std::string_view ClassName;
  std::unique_ptr<TIdAuthentication> (*Create)() = nullptr;
  friend bool operator==(const TIdAuthenticationClass&, const TIdAuthenticationClass&) = default;
};

class TIdAuthentication : public TPersistent {
 public:
  TIdAuthentication() = default;
  TIdAuthentication(const TIdAuthentication&) = delete;
  TIdAuthentication& operator=(const TIdAuthentication&) = delete;

  // Reads the challenge lines into Parameters and says what to do next.
  virtual TIdAuthStep ProcessChallenge() = 0;
  virtual std::int32_t StepCount() const { return 0; }
  // Stored as the "Password" parameter; an empty text removes it.
  virtual void SetLoginPassword(std::string_view AValue) { Parameters.StoreValue("Password", AValue); }
  // Stored as the "Username" parameter; an empty text removes it.
  virtual void SetLoginName(std::string_view AValue) { Parameters.StoreValue("Username", AValue); }
  virtual void ResetSteps() {}
  // The value of the "Authorization" (or "Proxy-Authorization") request header.
  virtual std::string ComposeAuthorization() const = 0;
  // Whether the scheme needs one connection across its steps.
  virtual bool KeepsConnection() const = 0;

  std::string LoginName() const { return Parameters.LookupValue("username"); }
  std::string LoginPassword() const { return Parameters.LookupValue("password"); }
  // Replaces the challenge lines by copies of AChallenges' lines.
  void AssignChallenges(const TStringList& AChallenges);
  // The first challenge line that begins with AScheme (letter case must match); empty when none.
  std::string FindChallenge(std::string_view AScheme) const;
  TIdAuthStep DecideNext() { return ProcessChallenge(); }
  // The challenge lines last assigned; null before the first AssignChallenges.
  const TIdHeaderList* Challenges() const { return challenges_.get(); }

  std::int32_t StepIndex = 0;  // current step of the exchange; nothing advances it past 0
  // "Username", "Password", one line per challenge parameter read, and what callers add.
  TIdHeaderList Parameters;

 private:
  std::unique_ptr<TIdHeaderList> challenges_;
};

class TIdBasicAuthentication : public TIdAuthentication {
 public:
  static constexpr TIdAuthenticationClass Class() {
    return {"TIdBasicAuthentication", [] { return std::unique_ptr<TIdAuthentication>(new TIdBasicAuthentication); }};
  }

  TIdAuthStep ProcessChallenge() override;
  std::int32_t StepCount() const override { return 1; }
  void ResetSteps() override;
  // "Basic " and the Base64 text of LoginName, ":" and LoginPassword.
  std::string ComposeAuthorization() const override;
  bool KeepsConnection() const override { return false; }

  std::string RealmText;  // the realm of the last challenge read, without its quotes
};

// Registers AClass under AName; raises EIdAlreadyRegisteredAuthenticationMethod when the name
// (letter case ignored) is taken. "Basic" is there from the start.
void RegisterAuthScheme(std::string_view AName, TIdAuthenticationClass AClass);
// The class registered under AName, letter case ignored; none when there is none.
std::optional<TIdAuthenticationClass> FindAuthScheme(std::string_view AName);
