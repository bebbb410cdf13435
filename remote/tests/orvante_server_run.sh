#!/usr/bin/env bash
# The server program as a user runs it: a login user added to a new archive,
# the archive served from a private settings file, one statement run through
# the program's client, and a clean stop on SIGTERM.
# The time bounds below are guards against a hang only (the whole run takes
# about 13 s in the checked build on a quiet machine, and over 100 s at a
# load of five times the cores): a refusal "at once" is one that does not
# wait for the client's reply time-out of minutes.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir/config

cat > "$dir/vornel.ini" <<INI
:shop
IP=127.0.0.1
Port=0
Archive=$dir/shop.qrn
LogFile=$dir/server.log
:lost
Port=0
Archive=$dir/none/shop.qrn
INI
chmod 600 "$dir/vornel.ini"

# What cannot be served is refused at the start, with the reason and status 1.
for section in nessuna lost; do
  if timeout 60 "$program" --settings "$dir/vornel.ini" --section "$section" > "$dir/refused.txt" 2>&1; then
    echo "section $section served"; exit 1
  fi
done
grep -q "none/shop.qrn: No such file or directory" "$dir/refused.txt" || { cat "$dir/refused.txt"; exit 1; }

echo "s3cret" | "$program" --add-user anna --settings "$dir/vornel.ini" --section shop | grep -q "anna may log in"
# A name no login could carry is refused with the reason and status 2, and
# nothing is served; so is an empty password.
long=$(head -c 1025 /dev/zero | tr '\0' a)
for name in "" $'an\tna' "$long" "中文"; do
  status=0
  echo "pw" | timeout 60 env LC_ALL=C.UTF-8 "$program" --add-user "$name" --settings "$dir/vornel.ini" \
    --section shop > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = 2 ] || { echo "name '${name:0:20}': status $status"; cat "$dir/out.txt" "$dir/err.txt"; exit 1; }
  grep -q "the user name .*: no user added" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
  ! grep -q "serving" "$dir/out.txt" || { echo "served"; exit 1; }
done
status=0
printf '\n' | "$program" --add-user bruno --settings "$dir/vornel.ini" --section shop 2> "$dir/err.txt" || status=$?
[ "$status" = 2 ] && grep -q "the password is empty" "$dir/err.txt" || { echo "status $status"; cat "$dir/err.txt"; exit 1; }
# A name and a password typed on a UTF-8 terminal are stored as the client
# sends them, so that they log in.
echo "più" | LC_ALL=C.UTF-8 "$program" --add-user "città" --settings "$dir/vornel.ini" --section shop | grep -q "città may log in"

"$program" --settings "$dir/vornel.ini" --section shop > "$dir/out.txt" 2>&1 &
server=$!
for _ in $(seq 1200); do grep -q "serving" "$dir/out.txt" && break; sleep 0.1; done
port=$(sed -n 's/.*on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$dir/out.txt" | head -n 1)
[ -n "$port" ] || { cat "$dir/out.txt"; exit 1; }

rows=$(echo "s3cret" | "$program" --connect "127.0.0.1:$port" --user anna "select Name,Value from ZSYSOPTIONS")
[ -n "$rows" ] || { echo "no options listed"; exit 1; }
rows=$(echo "più" | LC_ALL=C.UTF-8 "$program" --connect "127.0.0.1:$port" --user "città" "select Name from ZSYSOPTIONS")
[ -n "$rows" ] || { echo "the user added on a UTF-8 terminal cannot log in"; exit 1; }
# The login table is not for remote sessions: neither its names nor its hashes
# are sent. The refusal comes back at once with its reason, and the client
# ends with it and a failing status.
if echo "s3cret" | timeout 60 "$program" --connect "127.0.0.1:$port" --user anna "select Name,Hash from ZSYSUSERS" 2> "$dir/err.txt"; then
  echo "login table sent"; exit 1
fi
grep -q "refused: it names a system table" "$dir/err.txt" || { echo "no refusal said:"; cat "$dir/err.txt"; exit 1; }
# A wrong password and a server that is not there say which.
if echo "wrong" | "$program" --connect "127.0.0.1:$port" --user anna "select * from ZSYSOPTIONS" 2> "$dir/err.txt"; then
  echo "wrong password accepted"; exit 1
fi
grep -q "refused the login" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if echo "s3cret" | "$program" --connect "127.0.0.1:$closed" --user anna "select * from ZSYSOPTIONS" 2> "$dir/err.txt"; then
  echo "no server, yet success"; exit 1
fi
grep -q "no connection to 127.0.0.1:$closed" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
# Every statement of a line runs, and the archive's 8-bit text reaches a
# UTF-8 terminal as UTF-8.
out=$(echo "s3cret" | LC_ALL=C.UTF-8 "$program" --connect "127.0.0.1:$port" --user anna \
  "insert into ZSYSOPTIONS (Name,Value) values ('città','ë ü'); select Value from ZSYSOPTIONS where Name='città'")
echo "$out" | grep -qx "ë ü" || { echo "not every statement ran, or the text came out raw:"; echo "$out" | od -c | head; exit 1; }

# A result of more rows than one batch comes whole, each row once and in
# order.
values=$(python3 -c 'print(",".join("(%d,%d)" % (i, i) for i in range(100001, 105002)))')
echo "s3cret" | "$program" --connect "127.0.0.1:$port" --user anna \
  "insert into ZSYSOPTIONS (Name,Value) values $values" > /dev/null
echo "s3cret" | "$program" --connect "127.0.0.1:$port" --user anna \
  "select Name from ZSYSOPTIONS where Name>='100001' and Name<'2' order by Name" > "$dir/rows.txt"
python3 -c 'print("Name"); [print(i) for i in range(100001, 105002)]' | cmp - "$dir/rows.txt" \
  || { echo "a long result did not come whole and in order"; tail -3 "$dir/rows.txt"; wc -l "$dir/rows.txt"; exit 1; }

# Statements from a file and from standard input, the password from a file:
# an insert of 10,000 rows (600 KB, more than one argument may hold), then an
# update and a delete that say how many rows they changed.
python3 -c 'print("insert into ZSYSOPTIONS (Name,Value) values " + ",".join("(\x27x%06d\x27,\x27%s\x27)" % (i, "v" * 45) for i in range(10000)))' > "$dir/many.sql"
[ "$(stat -c %s "$dir/many.sql")" -gt 600000 ] || { echo "the statement file is too small"; exit 1; }
(umask 077; echo "s3cret" > "$dir/pass.txt")
"$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" --file "$dir/many.sql" \
  || { echo "the insert from a file failed"; exit 1; }
out=$(echo "update ZSYSOPTIONS set Value='w' where Name>='x' and Name<'y'; delete from ZSYSOPTIONS where Name>='x' and Name<'y'" \
  | "$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" --file -)
[ "$out" = $'10000 rows changed\n10000 rows changed' ] || { echo "not the counts: $out"; exit 1; }
# A file of one statement a line without ';' is one statement to the server,
# which refuses it: the client says where the ';' is missing, and nothing ran.
python3 -c 'print("\n".join("insert into ZSYSOPTIONS (Name,Value) values (\x27y%d\x27, %d)" % (i, i) for i in range(3)))' > "$dir/lines.sql"
"$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" --file "$dir/lines.sql" \
  2> "$dir/err.txt" && { echo "statements without ; ran"; exit 1; }
grep -q "line 2 begins another statement: end each statement with ;" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
out=$("$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" \
  "select Name from ZSYSOPTIONS where Name>='y' and Name<'z'")
[ "$out" = "Name" ] || { echo "rows were inserted: $out"; exit 1; }
# The client reads at most 32 MB of statements: a file of exactly that many
# blanks is read (and holds no statement), one byte more is refused unread.
head -c $((32 << 20)) /dev/zero | tr '\0' ' ' > "$dir/huge.sql"
"$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" --file "$dir/huge.sql" \
  2> "$dir/err.txt" && { echo "no statement, yet success"; exit 1; }
grep -q "no statement to run" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
printf ' ' >> "$dir/huge.sql"
"$program" --connect "127.0.0.1:$port" --user anna --password-file "$dir/pass.txt" --file "$dir/huge.sql" \
  2> "$dir/err.txt" && { echo "more than 32 MB taken"; exit 1; }
grep -q "the statements take more than 32 MB" "$dir/err.txt" || { cat "$dir/err.txt"; exit 1; }
rm -f "$dir/huge.sql"

kill -TERM "$server"
wait "$server"
grep -q "stopped" "$dir/out.txt"
grep -q "STOP" "$dir/server.log"
echo "orvante-server: 1 passed, 0 failed"
