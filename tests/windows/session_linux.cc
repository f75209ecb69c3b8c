// Runs the scripted session in process on the engine:
//   tessel_session_linux <database path>
#include <cstdio>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "tests/windows/session.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessel_session_linux <database path>\n");
    return 2;
  }
  try {
    tessel::Tessel db;
    tessel::session::RunSession(db, argv[1]);
  } catch (const tessel::Error& e) {
    std::fprintf(stderr, "error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
  std::puts("session done");
  return 0;
}
