#pragma once

// The tests that `corvane recompile-tests` generates include Catch2 v3's
// header; Debian ships Catch2 v2, whose one header has the same macros.
#include <catch2/catch.hpp>
