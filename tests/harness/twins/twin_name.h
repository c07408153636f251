// A twin that holds holds a mutex of its own, this prefix and its process id
// in decimal, so that the poller can tell the twins' holds apart. Made by the
// twins (tests/harness/twins/twin.h) and watched for by the end-to-end driver.
#pragma once

inline constexpr char kTwinNamePrefix[] = "TessivarE2E_Twin_";
