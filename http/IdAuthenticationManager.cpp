/*
 * Remembers authentications by site, appending one item per call; a URL that ComposeText refuses
 * adds nothing.
 */
#include "http/IdAuthenticationManager.h"

void TIdAuthenticationStore::RememberAuthentication(const TIdAuthentication& AScheme, TIdURI& AURI) {
  auto item = std::make_unique<TIdAuthenticationItem>();
  item->SiteURI.ParseText(AURI.ComposeText());
  item->SavedParameters.Assign(AScheme.Parameters);
  items_.push_back(std::move(item));
}
