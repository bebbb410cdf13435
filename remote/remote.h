// The remote archive service: the socket layer and the packet codec over
// which requests, replies and notifications travel.
#pragma once

#include "remote/socket.h"
#include "remote/tcp_packet.h"
