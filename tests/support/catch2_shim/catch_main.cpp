// The main function of a generated test program, built against the Catch2 v2
// header that catch2/catch_test_macros.hpp stands in for.
#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
