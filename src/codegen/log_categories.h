#pragma once

#include "zav/logging.h"

namespace zav {

// The "core" category: commands and the project manifest.
LogCategoryId CoreLogCategory();

}  // namespace zav

namespace zav::codegen {

// The "codegen" category: the recompiler and everything it calls.
LogCategoryId CodegenLogCategory();

}  // namespace zav::codegen

#define CG_LOG_TRACE(...) ZAV_LOG_TRACE(::zav::codegen::CodegenLogCategory(), __VA_ARGS__)
#define CG_LOG_DEBUG(...) ZAV_LOG_DEBUG(::zav::codegen::CodegenLogCategory(), __VA_ARGS__)
#define CG_LOG_INFO(...) ZAV_LOG_INFO(::zav::codegen::CodegenLogCategory(), __VA_ARGS__)
#define CG_LOG_WARN(...) ZAV_LOG_WARN(::zav::codegen::CodegenLogCategory(), __VA_ARGS__)
#define CG_LOG_ERROR(...) ZAV_LOG_ERROR(::zav::codegen::CodegenLogCategory(), __VA_ARGS__)

#define CORE_LOG_TRACE(...) ZAV_LOG_TRACE(::zav::CoreLogCategory(), __VA_ARGS__)
#define CORE_LOG_DEBUG(...) ZAV_LOG_DEBUG(::zav::CoreLogCategory(), __VA_ARGS__)
#define CORE_LOG_INFO(...) ZAV_LOG_INFO(::zav::CoreLogCategory(), __VA_ARGS__)
#define CORE_LOG_WARN(...) ZAV_LOG_WARN(::zav::CoreLogCategory(), __VA_ARGS__)
#define CORE_LOG_ERROR(...) ZAV_LOG_ERROR(::zav::CoreLogCategory(), __VA_ARGS__)
