/*
 * Storage for the fixture's statics, which SetUpTestSuite fills.
 */
#include "engine/jack_probe.h"

namespace engine_tests {

testing_support::PrivateJackServer* JackIntegration::server_ = nullptr;
ProbeProcess* JackIntegration::probe_ = nullptr;
// False also when the server did not start.
bool JackIntegration::probeOpen_ = false;

}  // namespace engine_tests
