#!/bin/sh
# The objects of the wider kernels (widths/*.o among the arguments) must
# define no symbol the linker may merge with another object's copy (weak or
# unique symbols: inline functions and template instances), or a baseline
# caller could end up in code built for registers its processor lacks; and
# each must use its width's registers (the first argument: "required", or
# "counted" for builds that hardly vectorise).
registers_required=$1
shift
status=0
for object in "$@"; do
  case "$object" in
    */widths/FastCoreAvx2.cpp.o) registers=ymm ;;
    */widths/FastCoreAvx512.cpp.o) registers=zmm ;;
    *) continue ;;
  esac
  # Type information (clang's UndefinedBehaviorSanitizer emits it for the
  # function types it checks calls against) is data, no code: it may merge.
  merged=$(nm -C --defined-only "$object" | awk '$2 ~ /^[WVuvw]$/ && $3 != "DW.ref.__gxx_personality_v0" && $3 != "typeinfo"')
  if [ -n "$merged" ]; then
    echo "$object defines symbols shared with other objects:"; echo "$merged"; status=1
  fi
  count=$(objdump -d --no-show-raw-insn "$object" | grep -c "%$registers")
  echo "$object: $count instructions on $registers"
  if [ "$count" -eq 0 ] && [ "$registers_required" = required ]; then
    echo "$object uses no $registers register"; status=1
  fi
  fused=$(objdump -d --no-show-raw-insn "$object" | grep -c "vfmadd\|vfmsub\|vfnmadd\|vfnmsub")
  if [ "$fused" -ne 0 ]; then echo "$object contracts into $fused fused multiply-adds"; status=1; fi
done
exit $status
