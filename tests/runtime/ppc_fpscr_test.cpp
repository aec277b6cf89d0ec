/*
 * Checks that the guest's floating-point status register and the host's FPU control stay in step,
 * for rounding and for flushing denormal results. The tests change the register, or the host
 * behind its back, and then run real arithmetic to see which mode is in force. The host mode is
 * state of the running thread, so the fixture saves it before each test and restores it
 * afterwards.
 */
#include <cfloat>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "zav/ppc/fpscr_register.h"

namespace {

namespace host = zav::ppc::host_fpu;

// Keeps the host FPU state of the test process as it found it.
class Fpscr : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = host::Read(); }
  void TearDown() override { host::Write(saved_); }

  // Evaluated at run time in the host's current mode.
  static double Add(double a, double b) {
    // Volatile keeps the compiler from adding constants itself, which would ignore the host's
    // rounding mode.
    volatile double x = a;
    volatile double y = b;
    return x + y;
  }
  static bool ResultFlushed() {
    // Half of the smallest normal float is a denormal, so the product is zero only when results
    // are flushed.
    volatile float smallest = FLT_MIN;
    volatile float half = 0.5f;
    return smallest * half == 0.0f;
  }

  PPCFPSCRRegister fpscr{};

 private:
  host::Control saved_{};
};

TEST_F(Fpscr, StoreFromGuestCarriesTheRoundingModeIntoHostArithmetic) {
  // 2^-60 is far below half the gap between 1 and the next double, so it shows in the sum only
  // when rounding goes away from 1.
  const double tiny = std::ldexp(1.0, -60);
  const double up = std::nextafter(1.0, 2.0);
  struct Row {
    uint32_t rn;
    double positive;  // 1 + tiny
    double negative;  // -1 - tiny
  };
  // 0 rounds to nearest, 1 toward zero, 2 up and 3 down. Rounding up lifts 1 + tiny to the next
  // double but leaves -1 - tiny at -1; rounding down does the reverse.
  const Row rows[] = {{0, 1.0, -1.0}, {1, 1.0, -1.0}, {2, up, -1.0}, {3, 1.0, -up}};
  for (const Row& row : rows) {
    // The mode sits in the low two bits, so row 3 stores 0xFB and must read back 0xFB.
    fpscr.storeFromGuest(0xF8 | row.rn);
    EXPECT_EQ(Add(1.0, tiny), row.positive) << "RN " << row.rn;
    EXPECT_EQ(Add(-1.0, -tiny), row.negative) << "RN " << row.rn;
    EXPECT_EQ(fpscr.loadFromHost(), 0xF8 | row.rn) << "the other bits are kept";
  }
}

TEST_F(Fpscr, LoadFromHostReadsTheRoundingModeTheHostHasNow) {
  fpscr.storeFromGuest(0x10);
  for (uint32_t rn = 0; rn < 4; ++rn) {
    // The host is changed without the register, so loadFromHost has to ask the host for the mode
    // and refresh value too: mode 3 gives 0x13.
    host::Write(host::WithRounding(host::Read(), rn));
    EXPECT_EQ(fpscr.loadFromHost(), 0x10 | rn);
    EXPECT_EQ(fpscr.value, 0x10 | rn);
  }
}

TEST_F(Fpscr, FlushModeFlushesDenormalResultsAndLeavesRounding) {
  struct Row {
    const char* calls;
    // Lambdas without captures convert to this plain function pointer.
    void (*apply)(PPCFPSCRRegister&);
    bool flushed;
  };
  const Row rows[] = {
      {"enable", [](PPCFPSCRRegister& f) { f.enableFlushMode(); }, true},
      {"enable twice", [](PPCFPSCRRegister& f) { f.enableFlushMode(); f.enableFlushMode(); }, true},
      {"enable, disable", [](PPCFPSCRRegister& f) { f.enableFlushMode(); f.disableFlushMode(); }, false},
      {"disable", [](PPCFPSCRRegister& f) { f.disableFlushMode(); }, false},
      {"enable unconditional", [](PPCFPSCRRegister& f) { f.enableFlushModeUnconditional(); }, true},
      {"disable, then enable unconditional", [](PPCFPSCRRegister& f) {
         f.disableFlushMode();
         f.enableFlushModeUnconditional();
       }, true},
      {"enable, then disable unconditional", [](PPCFPSCRRegister& f) {
         f.enableFlushMode();
         f.disableFlushModeUnconditional();
       }, false},
  };
  for (const Row& row : rows) {
    // Rounding mode 2 is set first so that the last check can show the flush calls leave it alone.
    // The register is shared by the rows, so each one starts in the flush mode the previous row
    // left.
    fpscr.storeFromGuest(2);
    row.apply(fpscr);
    EXPECT_EQ(ResultFlushed(), row.flushed) << row.calls;
    EXPECT_EQ(fpscr.loadFromHost() & PPCFPSCRRegister::kRoundingMask, 2u) << row.calls;
  }
}

// The plain calls trust the mode the register remembers; a register that
// does not know the host's mode must look, whatever mode the host is in.
TEST_F(Fpscr, ARegisterThatDoesNotKnowTheHostModeSwitchesIt) {
  struct Row {
    const char* what;
    bool host_flushed;
    void (*apply)(PPCFPSCRRegister&);
    bool flushed;
  };
  const Row rows[] = {
      {"new register, host flushing, disable", true, [](PPCFPSCRRegister& f) { f.disableFlushMode(); }, false},
      {"new register, host keeping, enable", false, [](PPCFPSCRRegister& f) { f.enableFlushMode(); }, true},
      // The setjmp translation saves the context, runs on (here into vector
      // code) and copies the saved context back.
      {"context copied back after a switch", false, [](PPCFPSCRRegister& f) {
         f.disableFlushMode();
         const PPCFPSCRRegister saved = f;
         f.enableFlushModeUnconditional();
         // The saved copy dates from when flushing was off, but the host is flushing now. If the
         // copy brought that memory back, the next call would see nothing to do and leave flushing
         // on.
         f = saved;
         f.disableFlushMode();
       }, false},
      {"copy taken before a switch", false, [](PPCFPSCRRegister& f) {
         f.enableFlushMode();
         PPCFPSCRRegister copy = f;
         f.disableFlushModeUnconditional();
         // The copy was made while flushing was on, and the original has since turned it off, so
         // this call must really switch the host.
         copy.enableFlushMode();
       }, true},
  };
  for (const Row& row : rows) {
    const host::Control control = host::Read();
    // Only the flush bits are forced; the rounding mode stays as it was.
    host::Write(row.host_flushed ? control | host::kFlushBits : control & ~host::kFlushBits);
    // Created anew for each row, so it has no memory of the mode just written to the host.
    PPCFPSCRRegister fresh{};
    row.apply(fresh);
    EXPECT_EQ(ResultFlushed(), row.flushed) << row.what;
  }
}

TEST_F(Fpscr, StoreFromGuestKeepsTheFlushMode) {
  fpscr.enableFlushMode();
  // Writing the rounding mode must keep the host's flush bits. The plain disable call below then
  // still has to switch them off.
  fpscr.storeFromGuest(1);
  EXPECT_TRUE(ResultFlushed());
  fpscr.disableFlushMode();
  fpscr.storeFromGuest(0);
  EXPECT_FALSE(ResultFlushed());
}

}  // namespace
