// The local page shown in a frame whose load failed.
#pragma once

#include <string>

// The vendor's contact data and a retry button that loads the service's
// client page (without the version query).
std::string BuildErrorPage();
// The same page, which also loads retry_url again by itself once its server
// answers: when the engine sees the network come back, else on a back-off
// (first_delay_ms, doubling to 60 s) while the page is shown. Only web
// addresses are retried; others get the plain page.
std::string BuildErrorPage(const std::string& retry_url, int first_delay_ms);
// The back-off's first step: 5 s, or QUORVEL_ERROR_RETRY_MS when set (tests).
int ErrorRetryFirstDelayMs();
