#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace zav::test {

// The sample title of the loader tests: two functions, read-only and
// writable data, a function and a variable import from the kernel, one from
// XAM, and an XDBF resource. `variant` adds description lines (compression,
// encryption, page size...).
inline std::string SampleXexDescription(std::string_view variant = {}) {
  return fmt::format(R"(title_id 0x4D5307E6
version 2.0.1234.5
media_id 0x11223344
{}
asm
	.text
	.type _start, @function
_start:
	mflr r12
	bl DbgPrint
	bl helper
	lis r11, __imp_KeTimeStampBundle@ha
	lwz r11, __imp_KeTimeStampBundle@l(r11)
	mtlr r12
	blr
	.size _start, .-_start
	.type helper, @function
helper:
	li r3, 1
	bl XamInputGetState
	blr
	.size helper, .-helper
	.section .rdata,"a"
greeting: .asciz "hello"
	.data
counter: .long 5
end
import xboxkrnl.exe version 2.0.1234.0
  function 3 DbgPrint
  variable 173 KeTimeStampBundle
end
import xam.xex
  function 401 XamInputGetState
end
xdbf
  default_language 1
  string 1 0x8000 "Sample Title"
  string 2 0x8000 "サンプル"
  string 1 1 "First Steps"
  string 1 2 "Finish the tutorial"
  string 1 3 "Locked"
  string 2 1 "はじめの一歩"
  achievement 1 1 2 3 10 20 0x3
  achievement 2 1 2 3 10 30 0x8
  image 10 0xFF0000 2 2
  image 0x8000 0x00FF00
end
)",
                     variant);
}

}  // namespace zav::test
