// A store that remembers, per site, the parameters of an authentication that succeeded.
#pragma once

#include <memory>
#include <vector>

#include "connection/IdBaseComponent.h"
#include "http/IdAuthentication.h"
#include "http/IdURI.h"
#include "util/IdStringList.h"

class TIdAuthenticationItem {
 public:
  TIdURI SiteURI;               // the site's URL without credentials and fragment
  TStringList SavedParameters;  // the scheme's parameter lines
};

class TIdAuthenticationStore : public TIdBaseComponent {
 public:
  using TIdBaseComponent::TIdBaseComponent;
  // Adds an item for the site of AURI (whose FullText the composition refreshes) holding a copy
  // of AScheme's parameters.
  void RememberAuthentication(const TIdAuthentication& AScheme, TIdURI& AURI);
  const std::vector<std::unique_ptr<TIdAuthenticationItem>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<TIdAuthenticationItem>> items_;
};
