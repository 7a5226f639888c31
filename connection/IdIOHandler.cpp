/*
 * A connect on the base handler does nothing and reports no failure.
 */
#include "connection/IdIOHandler.h"

void TIdIOHandler::ConnectTransport(std::string_view, std::int32_t, std::string_view, std::int32_t, std::int32_t,
                                    std::int32_t, std::int32_t) {}
