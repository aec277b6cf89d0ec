/*
 * Emits the guest's loads and stores, along with li, lis and stmw. Plain integer accesses are rows
 * that select a shared emitter by addressing form, while byte-reversed, floating-point and
 * sign-extending update accesses carry their own line templates, filled in by one function. Update
 * forms compute the address into a temporary, make the access through it and write the base
 * register last. lis records whether a register holds a device base; the device tests on the
 * context choose between the plain and the device macros.
 */
#include "codegen/builders/load_store.h"

#include "codegen/builders/memory_address.h"
#include "codegen/builders/mmio_marks.h"
#include "codegen/builders/row_builders.h"

namespace zav::codegen {
namespace {

// The integer accesses written by the shared emitters.
enum class Access {
  // Plain forms add a displacement to the base register and indexed forms add two registers;
  // update forms also write the address back to the base.
  kLoad,
  kLoadIndexed,
  kLoadUpdate,
  kLoadUpdateIndexed,
  kLoadSigned,
  kLoadSignedIndexed,
  kStore,
  kStoreIndexed,
  kStoreUpdate,
  kStoreUpdateIndexed,
};

// The view means different things by access: a register member for plain loads and stores, and a
// cast type for signed loads. Loads with update ignore it and write u64.
struct IntegerRow {
  std::string_view mnemonic;
  Access access;
  std::string_view macro;
  std::string_view view;  // the register view; the cast type of a sign-extending load
};

// Loads write the full u64 view, so narrow values are zero-extended over the old register
// contents. Stores read the view of their own width, which drops the upper bits.
constexpr IntegerRow kIntegerAccesses[] = {
    {"lbz", Access::kLoad, "ZAV_LOAD_U8", "u64"},
    {"lhz", Access::kLoad, "ZAV_LOAD_U16", "u64"},
    {"lwz", Access::kLoad, "ZAV_LOAD_U32", "u64"},
    {"ld", Access::kLoad, "ZAV_LOAD_U64", "u64"},
    {"lbzx", Access::kLoadIndexed, "ZAV_LOAD_U8", "u64"},
    {"lhzx", Access::kLoadIndexed, "ZAV_LOAD_U16", "u64"},
    {"lwzx", Access::kLoadIndexed, "ZAV_LOAD_U32", "u64"},
    {"ldx", Access::kLoadIndexed, "ZAV_LOAD_U64", "u64"},
    {"lbzu", Access::kLoadUpdate, "ZAV_LOAD_U8", "u64"},
    {"lhzu", Access::kLoadUpdate, "ZAV_LOAD_U16", "u64"},
    {"lwzu", Access::kLoadUpdate, "ZAV_LOAD_U32", "u64"},
    {"ldu", Access::kLoadUpdate, "ZAV_LOAD_U64", "u64"},
    {"lbzux", Access::kLoadUpdateIndexed, "ZAV_LOAD_U8", "u64"},
    {"lhzux", Access::kLoadUpdateIndexed, "ZAV_LOAD_U16", "u64"},
    {"lwzux", Access::kLoadUpdateIndexed, "ZAV_LOAD_U32", "u64"},
    {"ldux", Access::kLoadUpdateIndexed, "ZAV_LOAD_U64", "u64"},
    {"lha", Access::kLoadSigned, "ZAV_LOAD_U16", "int16_t"},
    {"lwa", Access::kLoadSigned, "ZAV_LOAD_U32", "int32_t"},
    {"lhax", Access::kLoadSignedIndexed, "ZAV_LOAD_U16", "int16_t"},
    {"lwax", Access::kLoadSignedIndexed, "ZAV_LOAD_U32", "int32_t"},
    {"stb", Access::kStore, "ZAV_STORE_U8", "u8"},
    {"sth", Access::kStore, "ZAV_STORE_U16", "u16"},
    {"stw", Access::kStore, "ZAV_STORE_U32", "u32"},
    {"std", Access::kStore, "ZAV_STORE_U64", "u64"},
    {"stbx", Access::kStoreIndexed, "ZAV_STORE_U8", "u8"},
    {"sthx", Access::kStoreIndexed, "ZAV_STORE_U16", "u16"},
    {"stwx", Access::kStoreIndexed, "ZAV_STORE_U32", "u32"},
    {"stdx", Access::kStoreIndexed, "ZAV_STORE_U64", "u64"},
    {"stbu", Access::kStoreUpdate, "ZAV_STORE_U8", "u8"},
    {"sthu", Access::kStoreUpdate, "ZAV_STORE_U16", "u16"},
    {"stwu", Access::kStoreUpdate, "ZAV_STORE_U32", "u32"},
    {"stdu", Access::kStoreUpdate, "ZAV_STORE_U64", "u64"},
    {"stbux", Access::kStoreUpdateIndexed, "ZAV_STORE_U8", "u8"},
    {"sthux", Access::kStoreUpdateIndexed, "ZAV_STORE_U16", "u16"},
    {"stwux", Access::kStoreUpdateIndexed, "ZAV_STORE_U32", "u32"},
    {"stdux", Access::kStoreUpdateIndexed, "ZAV_STORE_U64", "u64"},
};

// The context's own emitters handle plain loads and stores; the functions at the end handle the
// update and signed forms. Only the indexed store with update is given its device macro here,
// derived from the plain one.
void EmitIntegerAccess(BuilderContext& c, const IntegerRow& row) {
  switch (row.access) {
    case Access::kLoad:
      return c.emit_load(row.macro, row.view, true);
    case Access::kLoadIndexed:
      return c.emit_load_indexed(row.macro, row.view, true);
    case Access::kLoadUpdate:
      return emitLoadWithUpdate(c, row.macro);
    case Access::kLoadUpdateIndexed:
      return emitLoadWithUpdateIndexed(c, row.macro);
    case Access::kLoadSigned:
      return emitLoadSignExtended(c, row.view, row.macro);
    case Access::kLoadSignedIndexed:
      return emitLoadSignExtendedIndexed(c, row.view, row.macro);
    case Access::kStore:
      return c.emit_store(row.macro, row.view, true);
    case Access::kStoreIndexed:
      return c.emit_store_indexed(row.macro, row.view, true);
    case Access::kStoreUpdate:
      return emitStoreWithUpdate(c, row.macro, row.view);
    case Access::kStoreUpdateIndexed:
      return emitStoreWithUpdateIndexed(c, row.macro, DeviceMacro(row.macro), row.view);
  }
}

// The accesses with texts of their own. Placeholders: {r0} and {f0} the
// register of operand 0, {addr} the address of the form, {upd} the effective
// address of its update form, {ra} the register an update writes back, {mm}
// "MM_" when the access tests as a device access, {ea}, {temp}.
enum class Form { kDisplacement, kIndexed };

// Rows with fewer than four lines leave the remaining entries as empty views. A new row that needs
// more lines must enlarge the array.
struct OwnTextRow {
  std::string_view mnemonic;
  Form form;
  bool floating;  // runs with the denormal flush disabled
  std::array<std::string_view, 4> lines;
};

// Used first by update forms, so that the access and the write-back share one address even if the
// access changes a register that the address came from.
constexpr std::string_view kUpdateAddress = "\t{ea} = {upd};";
// Comes after the access. A store whose source is also the base must write the old value, and an
// earlier write-back would replace it. Only the low word of the base changes.
constexpr std::string_view kWriteBack = "\t{ra}.u32 = {ea};";
// The loaded word is placed in temp as bits and read back as a float: 0x3F800000 is 1.0f, which
// the register then holds as the double 1.0.
constexpr std::string_view kToDouble = "\t{f0}.f64 = double({temp}.f32);";
// The reverse path: the double is rounded to a float in temp, whose bits the following store
// writes as a word.
constexpr std::string_view kToSingle = "\t{temp}.f32 = float({f0}.f64);";

constexpr OwnTextRow kOwnTexts[] = {
    {"lhau", Form::kDisplacement, false,
     {kUpdateAddress, "\t{r0}.s64 = int16_t(ZAV_LOAD_U16({ea}));", kWriteBack}},
    {"lhaux", Form::kIndexed, false, {kUpdateAddress, "\t{r0}.s64 = int16_t(ZAV_LOAD_U16({ea}));", kWriteBack}},
    {"lwaux", Form::kIndexed, false, {kUpdateAddress, "\t{r0}.s64 = int32_t(ZAV_LOAD_U32({ea}));", kWriteBack}},
    // Byte-reversed accesses reverse the value around the big-endian macros.
    {"lhbrx", Form::kIndexed, false, {"\t{r0}.u64 = __builtin_bswap16(ZAV_{mm}LOAD_U16({addr}));"}},
    {"lwbrx", Form::kIndexed, false, {"\t{r0}.u64 = __builtin_bswap32(ZAV_{mm}LOAD_U32({addr}));"}},
    {"sthbrx", Form::kIndexed, false, {"\tZAV_{mm}STORE_U16({addr}, __builtin_bswap16({r0}.u16));"}},
    {"stwbrx", Form::kIndexed, false, {"\tZAV_{mm}STORE_U32({addr}, __builtin_bswap32({r0}.u32));"}},
    // Doubles move as raw bit patterns; singles through temp.
    {"lfd", Form::kDisplacement, true, {"\t{f0}.u64 = ZAV_LOAD_U64({addr});"}},
    {"lfdx", Form::kIndexed, true, {"\t{f0}.u64 = ZAV_LOAD_U64({addr});"}},
    {"lfdu", Form::kDisplacement, true, {kUpdateAddress, "\t{f0}.u64 = ZAV_LOAD_U64({ea});", kWriteBack}},
    {"lfdux", Form::kIndexed, true, {kUpdateAddress, "\t{f0}.u64 = ZAV_LOAD_U64({ea});", kWriteBack}},
    {"lfs", Form::kDisplacement, true, {"\t{temp}.u32 = ZAV_LOAD_U32({addr});", kToDouble}},
    {"lfsx", Form::kIndexed, true, {"\t{temp}.u32 = ZAV_LOAD_U32({addr});", kToDouble}},
    {"lfsu", Form::kDisplacement, true,
     {kUpdateAddress, "\t{temp}.u32 = ZAV_LOAD_U32({ea});", kToDouble, kWriteBack}},
    {"lfsux", Form::kIndexed, true, {kUpdateAddress, "\t{temp}.u32 = ZAV_LOAD_U32({ea});", kToDouble, kWriteBack}},
    {"stfd", Form::kDisplacement, true, {"\tZAV_{mm}STORE_U64({addr}, {f0}.u64);"}},
    {"stfdx", Form::kIndexed, true, {"\tZAV_{mm}STORE_U64({addr}, {f0}.u64);"}},
    {"stfdu", Form::kDisplacement, true, {kUpdateAddress, "\tZAV_STORE_U64({ea}, {f0}.u64);", kWriteBack}},
    {"stfdux", Form::kIndexed, true, {kUpdateAddress, "\tZAV_STORE_U64({ea}, {f0}.u64);", kWriteBack}},
    {"stfs", Form::kDisplacement, true, {kToSingle, "\tZAV_{mm}STORE_U32({addr}, {temp}.u32);"}},
    {"stfsx", Form::kIndexed, true, {kToSingle, "\tZAV_{mm}STORE_U32({addr}, {temp}.u32);"}},
    {"stfsu", Form::kDisplacement, true,
     {kUpdateAddress, kToSingle, "\tZAV_STORE_U32({ea}, {temp}.u32);", kWriteBack}},
    {"stfsux", Form::kIndexed, true,
     {kToSingle, kUpdateAddress, "\tZAV_{mm}STORE_U32({ea}, {temp}.u32);", kWriteBack}},
    // The low word of the register's bit pattern.
    {"stfiwx", Form::kIndexed, true, {"\tZAV_{mm}STORE_U32({addr}, {f0}.u32);"}},
};

// What a form's texts are made of: its address, the effective address of
// its update form, the operand that holds RA, and its device test.
struct FormTexts {
  // Function pointers let one emitter serve both forms. The number parameter is ignored by the
  // functions of both forms below.
  std::string (*address)(const BuilderContext&, uint32_t);
  std::string (*update)(const BuilderContext&, uint32_t);
  size_t base_operand;
  bool (BuilderContext::*device)() const;
};

// In the displacement form the operands are register, displacement, base, so RA is operand 2. In
// the indexed form RA comes directly after the register, as operand 1.
constexpr FormTexts kDisplacementForm = {
    [](const BuilderContext& b, uint32_t) { return DisplacementAddress(b); },
    [](const BuilderContext& b, uint32_t) { return DisplacementUpdateAddress(b); }, 2, &BuilderContext::isMmioAccess};
constexpr FormTexts kIndexedForm = {
    [](const BuilderContext& b, uint32_t) { return IndexedAddress(b); },
    [](const BuilderContext& b, uint32_t) { return IndexedUpdateAddress(b); }, 1,
    &BuilderContext::isMmioAccessIndexed};

// Every row receives the same set of named values, whether or not its lines use them. The flush
// mode line must come before the access, since the conversions between single and double would
// otherwise lose denormals. The device prefix is an empty text for ordinary memory, so
// "ZAV_{mm}STORE_U32" becomes either ZAV_STORE_U32 or ZAV_MM_STORE_U32.
void EmitOwnText(BuilderContext& c, const OwnTextRow& row) {
  if (row.floating) c.emit_flush_mode(false);
  const FormTexts& form = row.form == Form::kIndexed ? kIndexedForm : kDisplacementForm;
  EmitRowLines(c, row.lines, Named("r0", GprOf(c, 0)), Named("f0", FprOf(c, 0)),
               Named("addr", LazyText{&c, form.address}), Named("upd", LazyText{&c, form.update}),
               Named("ra", GprOf(c, form.base_operand)), Named("mm", (c.*form.device)() ? "MM_" : ""),
               Named("ea", EaText(c)), Named("temp", TempText(c)));
}

// The signed cast and the s64 view extend the immediate over the whole register: an operand of
// 0xFFFFFFFF is written as -1.
bool build_li(BuilderContext& c) {
  c.emitPieces('\t', GprText{&c, c.operand(0)}, ".s64 = ", static_cast<int32_t>(c.operand(1)), ';');
  return true;
}

// lis also marks RT as a device base when the upper half is one, and clears
// the mark otherwise.
bool build_lis(BuilderContext& c) {
  const uint32_t immediate = c.operand(1);
  // The shifted value is signed too: 0x8200 becomes 0x82000000, written as -2113929216, so the
  // upper word of the register is all ones.
  c.emitPieces('\t', GprText{&c, c.operand(0)}, ".s64 = ", static_cast<int32_t>(immediate << 16), ';');
  // The mark is set on every lis, true or false, so reusing a register for an ordinary address
  // removes an older device mark.
  SetMark(*c.usage, c.operand(0), IsDeviceUpperHalf(immediate));
  return true;
}

// One word store for each register from RS to r31.
bool build_stmw(BuilderContext& c) {
  const uint32_t base = c.operand(2);
  const int32_t displacement = static_cast<int32_t>(c.operand(1));
  // RA 0 stands for the constant zero rather than for r0, so the displacement alone is the
  // address.
  if (base != 0) {
    c.emit("\t{} = {}.u32 + {};", c.ea(), c.r(base), displacement);
  } else {
    c.emit("\t{} = {};", c.ea(), displacement);
  }
  uint32_t offset = 0;
  // The address is computed once and each store adds its offset. Starting at r29, the stores go to
  // offsets 0, 4 and 8 for r29, r30 and r31. The base register is not changed.
  for (uint32_t reg = c.operand(0); reg < 32; ++reg, offset += 4) {
    c.emit("\tZAV_STORE_U32({} + {}, {}.u32);", c.ea(), offset, c.r(reg));
  }
  return true;
}

constexpr BuilderRow kSpecial[] = {
    {"li", build_li},
    {"lis", build_lis},
    {"stmw", build_stmw},
};

// Joins the three groups into one table at compile time. An instruction added to a group's array
// is picked up here without further changes.
constexpr auto kRows = JoinRows(RowBuilders<kIntegerAccesses, EmitIntegerAccess>(),
                                RowBuilders<kOwnTexts, EmitOwnText>(), std::to_array(kSpecial));

}  // namespace

// The base is operand 2. The loaded value is written to the u64 view before the base is updated
// from the saved address.
void emitLoadWithUpdate(BuilderContext& c, std::string_view macro) {
  c.emit("\t{} = {};", c.ea(), DisplacementUpdateAddress(c));
  c.emit("\t{}.u64 = {}({});", c.r(c.operand(0)), macro, c.ea());
  c.emit("\t{}.u32 = {};", c.r(c.operand(2)), c.ea());
}

// Same order as the displacement form, but the address is the sum of two registers and the base is
// operand 1.
void emitLoadWithUpdateIndexed(BuilderContext& c, std::string_view macro) {
  c.emit("\t{} = {};", c.ea(), IndexedUpdateAddress(c));
  c.emit("\t{}.u64 = {}({});", c.r(c.operand(0)), macro, c.ea());
  c.emit("\t{}.u32 = {};", c.r(c.operand(1)), c.ea());
}

// For stwu r1, -16(r1) the old r1 is stored at r1 - 16, and only then does r1 take that address.
// Swapping the last two lines would store the new value instead.
void emitStoreWithUpdate(BuilderContext& c, std::string_view macro, std::string_view view) {
  c.emit("\t{} = {};", c.ea(), DisplacementUpdateAddress(c));
  c.emit("\t{}({}, {}.{});", macro, c.ea(), c.r(c.operand(0)), view);
  c.emit("\t{}.u32 = {};", c.r(c.operand(2)), c.ea());
}

void emitStoreWithUpdateIndexed(BuilderContext& c, std::string_view macro, std::string_view device_macro,
                                std::string_view view) {
  c.emit("\t{} = {};", c.ea(), IndexedUpdateAddress(c));
  // The device test picks the macro when the code is generated, so the emitted line holds no
  // run-time check.
  c.emit("\t{}({}, {}.{});", c.isMmioAccessIndexed() ? device_macro : macro, c.ea(), c.r(c.operand(0)), view);
  c.emit("\t{}.u32 = {};", c.r(c.operand(1)), c.ea());
}

// The cast to the narrow signed type does the extension: a loaded halfword 0xFFFE becomes int16_t
// -2 and then -2 across all 64 bits. Without it the s64 view would receive 65534.
void emitLoadSignExtended(BuilderContext& c, std::string_view cast_type, std::string_view macro) {
  c.emit("\t{}.s64 = {}({}({}));", c.r(c.operand(0)), cast_type, macro, DisplacementAddress(c));
}

// The same extension with the indexed address; the base register is left unchanged.
void emitLoadSignExtendedIndexed(BuilderContext& c, std::string_view cast_type, std::string_view macro) {
  c.emit("\t{}.s64 = {}({}({}));", c.r(c.operand(0)), cast_type, macro, IndexedAddress(c));
}

std::span<const BuilderRow> LoadStoreBuilders() { return kRows; }

}  // namespace zav::codegen
