// The public client of the `tessel` class on the D-Bus session bus:
// tessel::client::CreateObject and the proxy tessel::client::Tessel.
#pragma once

#include "clients/cpp/tessel_client.hpp"
