#ifndef ZAZO_HOST_STATUS_H_
#define ZAZO_HOST_STATUS_H_

// The host's error type lives with the platform services, below every host
// component and the profile store; this header keeps older includes working.
#include "platform/status.h"

#endif  // ZAZO_HOST_STATUS_H_
