// The one translation unit that compiles boost.asio's implementation. Every
// user of kl_platform, and so every layer above it, is built with
// BOOST_ASIO_SEPARATE_COMPILATION, so the other units include only
// declarations and the heavy parts are compiled once.
#include <boost/asio/impl/src.hpp>
