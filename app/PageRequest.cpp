/*
 * Writes a fixed set of options into an HTTP client and, as a separate step, fetches one page
 * through it into the caller's stream.
 */
#include "app/PageRequest.h"

void ApplyStoredClientSettings(TIdHTTP& AHttp) {
  AHttp.MaxLineAction = maException;
  AHttp.ReadTimeout = 0;
  AHttp.AllowCookies = true;
  AHttp.ProxyParams.BasicAuthentication = false;
  AHttp.ProxyParams.SetProxyPort(0);
  TIdHTTPRequest& request = AHttp.Request();
  request.SetContentLength(-1);
  request.ContentRangeEnd = 0;
  request.ContentRangeStart = 0;
  request.ContentType = "text/html";
  request.Accept = "text/html, */*";
  request.BasicAuthentication = false;
  request.UserAgent = "Mozilla/3.0 (compatible; NetStack Library)";
  AHttp.HTTPOptions = TIdHTTPOptions{hoForceEncodeParams};
}

void RequestPage(TIdHTTP& AHttp, const std::string& AURL, TStream& ABody) {
  // Not among the stored settings above, so it is put on the request before the fetch.
  AHttp.Request().AcceptCharSet = "utf-8";
  AHttp.FetchToStream(AURL, &ABody);
}
