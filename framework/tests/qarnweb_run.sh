#!/usr/bin/env bash
# qarnweb's site as the person names it: an address that is not of the web is
# refused with the reason and status 2, before any transfer; a host and port
# alone is taken as http://host:port. Never the program's own site instead.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir/config
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

for site in "ftp://127.0.0.1:$closed" "file:///etc/passwd" "127.0.0.1:x$closed"; do
  status=0
  "$program" "-site=$site" download /file "$dir/copy" > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = 2 ] || { echo "$site: status $status"; cat "$dir/out.txt" "$dir/err.txt"; exit 1; }
  grep -qF "qarnweb: il sito \"$site\" non è un indirizzo http:// o https://" "$dir/err.txt" \
    || { echo "$site: no reason"; cat "$dir/err.txt"; exit 1; }
  ! grep -q "sito:" "$dir/out.txt" || { echo "$site: a site was used"; cat "$dir/out.txt"; exit 1; }
done

status=0
"$program" "-site=127.0.0.1:$closed" download /file "$dir/copy" > "$dir/out.txt" 2>&1 || status=$?
[ "$status" = 1 ] || { echo "host:port: status $status"; cat "$dir/out.txt"; exit 1; }
grep -qx "sito: http://127.0.0.1:$closed" "$dir/out.txt" || { cat "$dir/out.txt"; exit 1; }
grep -q "http://127.0.0.1:$closed/file" "$dir/out.txt" || { echo "not the named port:"; cat "$dir/out.txt"; exit 1; }
echo "qarnweb: 1 passed, 0 failed"
