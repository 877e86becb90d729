#!/bin/sh
# Runs a command against a private cupsd (own socket, spool and backends) with one raw
# queue, "wk-raw", whose backend copies every job into $WK_CUPS_CAPTURE/job-<id>.
# The daemon and its folder are gone when the command ends.
set -eu
root=$(mktemp -d)
chmod 755 "$root"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT INT TERM
mkdir -p "$root/spool" "$root/tmp" "$root/cache" "$root/state" "$root/log" "$root/capture" \
         "$root/bin/backend"
chmod 777 "$root/capture"
ln -s /usr/lib/cups/daemon "$root/bin/daemon"
cat > "$root/bin/backend/capture" <<'SH'
#!/bin/sh
# Without arguments a backend lists its devices; with them it prints one job.
[ $# -eq 0 ] && { echo 'direct capture "Unknown" "Capture"'; exit 0; }
dir=${DEVICE_URI#capture:}
cat ${6:+"$6"} > "$dir/.job-$1" && mv "$dir/.job-$1" "$dir/job-$1"
SH
chmod 755 "$root/bin/backend/capture"
cat > "$root/cupsd.conf" <<CONF
Listen $root/cups.sock
Browsing Off
WebInterface No
LogLevel warn
<Location />
</Location>
CONF
cat > "$root/cups-files.conf" <<CONF
ServerRoot $root
ServerBin $root/bin
RequestRoot $root/spool
TempDir $root/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
CONF
/usr/sbin/cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" &
pid=$!
export CUPS_SERVER="$root/cups.sock"
i=0
until [ -S "$CUPS_SERVER" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then echo "cupsd did not start" >&2; cat "$root/log/error_log" >&2 || true; exit 1; fi
  sleep 0.05
done
/usr/sbin/lpadmin -p wk-raw -E -v "capture:$root/capture"
export WK_CUPS_CAPTURE="$root/capture"
status=0
"$@" || status=$?
[ $status -eq 0 ] || cat "$root/log/error_log" >&2 2>/dev/null || true
exit $status
