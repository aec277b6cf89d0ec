#pragma once

// Ground-truth harness: translated code must compute what the guest CPU
// computes. A case is a snippet of PowerPC assembly with rows of inputs
// (registers and memory). The harness assembles every snippet into a qemu
// program (qemu-ppc for mode 32, qemu-ppc64 for mode 64), runs each row there
// and dumps the registers and watched memory; it compiles the snippet's C++
// translation with clang++ against the runtime headers and the harness's
// configuration header, runs the same rows natively over a 4 GiB guest memory,
// and compares the two results field by field.
//
// Adding a family's cases: write tests/groundtruth/cases/<family>.cases in the
// format of case_parser.h (one [case] per instruction form, rows for the edge
// values, mode 32 where the system's 32-bit choices for record forms and
// carries differ from 64-bit hardware) and add the file to the table of
// groundtruth_test.cpp. A case without cpp is translated from the words the
// harness assembled, through function emission (TranslateSnippet of
// snippet_translation.h, the translator the case files run with); a case
// with cpp carries a hand-written translation instead.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "groundtruth/gt_case.h"
#include "groundtruth/guest_program.h"
#include "groundtruth/native_program.h"
#include "zav/error.h"

namespace gt {

// Makes the translation of a case's snippet from the words the guest program
// holds at the snippet's address.
using Translator = std::function<zav::Expected<Translation>(const Case&, const Snippet&)>;

struct Report {
  size_t runs = 0;                    // runs compared
  std::vector<std::string> failures;  // one text per run that differs or failed
  std::filesystem::path work_dir;     // kept when a run failed, removed otherwise
};

// Runs every row of every case in each of its modes on both sides. Fails only
// when the harness cannot work: a tool is missing or fails, a snippet does
// not assemble, a translation does not compile.
zav::Expected<Report> RunCases(const std::vector<Case>& cases, const Translator& translate = {});

// The report's failures as one text, for test messages.
std::string Describe(const Report& report);

}  // namespace gt
