#pragma once

#include <cstdint>

namespace klhelper
{
// The fields of the commands between the two ends of a remote-support
// session (command class kClass, the types of RSCmdType.h). Lists are
// carried as one parameter of back-to-back little-endian elements. The
// incoming session, its module manager and their tests write and read them
// by these names. The values are the wire format and must not change.
namespace rscommand
{
constexpr std::uint8_t kClass = 12;

// A module's command: the module it is for (u32).
constexpr std::uint8_t kParamModule = 1;

// RSCmdRequestSession and its answer: the protocol version (u32) and the
// feature flags (u64) the supporter asks for; the answer carries this
// side's highest version, the negotiated version and flags and, when the
// flags ask for it, the edition code (u32).
namespace requestsession
{
constexpr std::uint8_t kParamVersion = 1;
constexpr std::uint8_t kParamFlags = 2;
constexpr std::uint8_t kParamNegotiatedVersion = 3;
constexpr std::uint8_t kParamEditionCode = 4;
}  // namespace requestsession

// The module commands of the manager: the module types asked for or
// answered (a list of u32) and their flags (a list of u64); the run states
// (a list of u32) follow the flags in the subscription's answer and take the
// flags' place in the confirmation's answer.
namespace modules
{
constexpr std::uint8_t kParamTypes = 1;
constexpr std::uint8_t kParamFlags = 2;
constexpr std::uint8_t kParamSubscribedStates = 3;
constexpr std::uint8_t kParamConfirmedStates = 2;
}  // namespace modules

// RSCmdDiscoverProvidedFeaturesResponse without a module that answers: the
// module asked for (u32) and an empty list of features.
namespace providedfeatures
{
constexpr std::uint8_t kParamModule = 1;
constexpr std::uint8_t kParamFeatures = 2;
}  // namespace providedfeatures

// RSCmdAskConfirmation and its answer: the kind asked for (u32); the
// answer adds one byte, 1 granted, and when refused kParamRefused (u32 1).
namespace askconfirmation
{
constexpr std::uint8_t kParamKind = 1;
constexpr std::uint8_t kParamGranted = 2;
constexpr std::uint8_t kParamRefused = 3;
}  // namespace askconfirmation

// RSCmdSessionTeardown and its answer: who began the teardown (u32, 1 this
// side, 2 the partner).
namespace teardown
{
constexpr std::uint8_t kParamSource = 1;
}  // namespace teardown
}  // namespace rscommand
}  // namespace klhelper
