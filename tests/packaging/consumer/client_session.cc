// client_session <class> <database file>: the session on an object of the
// class registered as <class> (a programmatic or class identifier), served on
// the session bus by a server the bus starts.
#include <cstdio>
#include <exception>

#include <tessel/client.hpp>

#include "session.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <class> <database file>\n", argv[0]);
    return 2;
  }
  try {
    tessel::client::Tessel db = tessel::client::CreateObject(argv[1]);
    RunSession(db, argv[2]);
  } catch (const tessel::client::BusError& e) {
    std::fprintf(stderr, "%s: %s\n", e.name().c_str(), e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
