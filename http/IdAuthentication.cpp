/*
 * Answers HTTP authentication challenges. A registry finds the class for a scheme name, and an
 * object of that class picks its line out of the assigned challenges, cuts it into Parameters and
 * composes the header value from the credentials kept in the same list. AssignChallenges has to
 * run before ProcessChallenge, which otherwise finds no line to read.
 */
#include "http/IdAuthentication.h"

#include <vector>

#include "http/IdCoderMIME.h"
#include "stack/IdException.h"
#include "stack/IdResourceStrings.h"
#include "util/IdGlobal.h"
#include "util/IdSysUtils.h"

namespace {

struct TAuthListObject {
  std::string Name;
  TIdAuthenticationClass AuthClass;
};

// First registered first; seeded with Basic the first time anyone looks.
std::vector<TAuthListObject>& AuthSchemeRegistry() {
  // A local static is built on the first call, so static initialisers in other units can register
  // schemes too.
  static std::vector<TAuthListObject> registry{{"Basic", TIdBasicAuthentication::Class()}};
  return registry;
}

// The pointer lasts only until a registration grows the vector, so callers use it at once or copy
// from it.
const TAuthListObject* FindEntry(std::string_view AName) {
  for (const TAuthListObject& entry : AuthSchemeRegistry()) {
    if (SameText(entry.Name, AName)) return &entry;
  }
  return nullptr;
}

}  // namespace

void TIdAuthentication::AssignChallenges(const TStringList& AChallenges) {
  if (!challenges_) challenges_ = std::make_unique<TIdHeaderList>();
  challenges_->Assign(AChallenges);
}

std::string TIdAuthentication::FindChallenge(std::string_view AScheme) const {
  if (!challenges_) return {};
  for (const std::string& line : challenges_->Lines()) {
    if (TextPos(AScheme, line) == 1) return line;
  }
  return {};
}

TIdAuthStep TIdBasicAuthentication::ProcessChallenge() {
  std::string rest = FindChallenge("Basic");
  SplitOff(rest, " ");
  // Parameters are cut at ", "; a quoted value that itself holds ", " is cut there too.
  while (!rest.empty()) {
    std::string parameter = SplitOff(rest, ", ");
    const std::size_t eq = parameter.find('=');
    // Only the first "=" is replaced, so a value may hold more of them; LookupValue needs the
    // list's own separator.
    if (eq != std::string::npos) parameter.replace(eq, 1, Parameters.NameSeparator);
    Parameters.Add(std::move(parameter));
  }
  // Drops the quotes of a quoted realm (and the first and last byte of any other).
  const std::string realm = Parameters.LookupValue("realm");
  // A realm of two bytes or fewer, such as a bare pair of quotes, becomes empty.
  RealmText = realm.size() > 2 ? realm.substr(1, realm.size() - 2) : std::string();
  // Only the name decides: an empty password is sent as it is.
  return LoginName().empty() ? asAskProgram : asSendRequest;
}

// Parameters stay, so the credentials survive a reset.
void TIdBasicAuthentication::ResetSteps() {
  TIdAuthentication::ResetSteps();
  StepIndex = 0;
}

std::string TIdBasicAuthentication::ComposeAuthorization() const {
  return "Basic " + TIdEncoder::EncodeOnce<TIdEncoderMIME>(LoginName() + ":" + LoginPassword());
}

void RegisterAuthScheme(std::string_view AName, TIdAuthenticationClass AClass) {
  if (const TAuthListObject* entry = FindEntry(AName)) {
    // The message names the class that holds the name, not the one refused.
    throw EIdAlreadyRegisteredAuthenticationMethod(
        Format(IdResourceStrings::RSAuthenticationMethodAlreadyRegistered, {entry->AuthClass.ClassName}));
  }
  AuthSchemeRegistry().push_back({std::string(AName), AClass});
}

std::optional<TIdAuthenticationClass> FindAuthScheme(std::string_view AName) {
  const TAuthListObject* entry = FindEntry(AName);
  if (entry == nullptr) return std::nullopt;
  return entry->AuthClass;
}
