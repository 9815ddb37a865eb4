# The checks' bookkeeping, sourced by check_deb.sh and check_zip.sh: each
# check prints "ok - NAME" or "not ok - NAME", finish prints the totals and
# fails when a check failed.
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok - $1"; }
fail() { failed=$((failed + 1)); echo "not ok - $1"; }

# check NAME COMMAND...: passes when COMMAND succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

# not COMMAND...: succeeds when COMMAND fails.
not() { ! "$@"; }

# check_run NAME EXPECTED_FILE EXPECTED_STATUS COMMAND...: passes when
# COMMAND writes exactly the bytes of EXPECTED_FILE to standard output and
# exits with EXPECTED_STATUS.
check_run() {
  local name=$1 expected=$2 want=$3 out status
  shift 3
  out=$(mktemp)
  "$@" > "$out"
  status=$?
  if cmp -s "$expected" "$out" && [ "$status" = "$want" ]; then
    pass "$name"
  else
    fail "$name (exit status $status, expected $want)"
    cmp "$expected" "$out" | sed 's/^/  /'
  fi
  rm -f "$out"
}

# finish: the totals, and the exit status of the whole check.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}
