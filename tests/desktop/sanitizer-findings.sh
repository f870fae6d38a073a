# Sourced by the shell tests that start the program. In a sanitizer build (tests/sanitize) each
# sanitizer writes its report into a folder of the test's own, not to an output nobody reads,
# and sanitizer_findings, called as the test ends, fails the test on any finding there and
# prints it. Elsewhere the folder stays empty.
findings_dir="$(mktemp -d)"
# Programs run as another account report there too; each report is named after its process.
chmod 1777 "$findings_dir"
for _option in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  export "$_option=${!_option:+${!_option}:}log_path=$findings_dir/report"
done
unset _option

# Status 1 when a program reported a finding (a report with only a sanitizer's warning about
# itself is none), each printed; the folder is removed.
sanitizer_findings() {
  local report found=0
  for report in "$findings_dir"/report.*; do
    [ -f "$report" ] || continue
    if grep -qE 'ERROR: |runtime error:' "$report"; then
      echo "FAIL: a program reported a sanitizer finding (${report##*/}):"
      head -c 65536 "$report"
      found=1
    fi
  done
  rm -rf "$findings_dir"
  return "$found"
}
