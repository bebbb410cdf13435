// The remote archive service: the socket layer and the packet codec over
// which requests, replies and notifications travel, the socket client and
// server, the server threads, the TCP components, and the archive server and
// remote archive client on them.
#pragma once

#include "remote/base_thread.h"
#include "remote/archive_commands.h"
#include "remote/client_statements.h"
#include "remote/client_thread.h"
#include "remote/qarn_tcp_base.h"
#include "remote/qarn_tcp_client.h"
#include "remote/orvante_client.h"
#include "remote/orvante_server.h"
#include "remote/qarn_tcp_server.h"
#include "remote/server_thread.h"
#include "remote/socket.h"
#include "remote/socket_server.h"
#include "remote/tcp_packet.h"
