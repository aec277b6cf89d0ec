#pragma once

// The exception scope that function emission wraps around a guest function
// with structured-exception handlers:
//
//   SEH_TRY { body } SEH_CATCH_ALL { handlers; SEH_RETHROW; } SEH_END
//
// Guest exceptions travel as C++ exceptions, so the scope is a try block
// whose handler catches everything and passes it on to the caller.
#define SEH_TRY try
#define SEH_CATCH_ALL catch (...)
#define SEH_RETHROW throw
#define SEH_END
