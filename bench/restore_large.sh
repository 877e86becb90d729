#!/bin/sh
# Time and peak memory of restoring a large backup through wk-invoke.
# Usage: bench/restore_large.sh path/to/wk-invoke [orders]   (700000 orders make ~400 MB)
# Needs the sqlite3 command-line shell and GNU time (/usr/bin/time). Everything lives in a
# temporary folder that is removed at the end.
set -eu
invoke=$(realpath "$1")
orders=${2:-700000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/home/de.wenu.kasse"
call() { XDG_DATA_HOME="$work/home" "$invoke"; }

echo '{"cmd":"status"}' | call >/dev/null
sqlite3 "$data/wenukasse.sqlite" >/dev/null <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $orders)
INSERT INTO orders (client_uuid, receipt_no, sold_at, total_cents, table_label)
SELECT 'seed-' || i, 'KASSE1-' || printf('%06d', i), '2026-01-01T10:00:00+00:00', i % 5000,
       hex(randomblob(200)) FROM n;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
echo "{\"cmd\":\"backup_db\",\"args\":{\"path\":\"$work/big.wkb\"}}" | call >/dev/null
sqlite3 "$data/wenukasse.sqlite" "DELETE FROM orders; VACUUM; PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
echo "backup: $(du -m "$work/big.wkb" | cut -f1) MB; live before the restore: $(du -k "$data/wenukasse.sqlite" | cut -f1) KB"
sync
echo "{\"cmd\":\"restore_db\",\"args\":{\"path\":\"$work/big.wkb\"}}" |
  XDG_DATA_HOME="$work/home" /usr/bin/time -v "$invoke" 2>"$work/time.txt"
grep -E 'Elapsed|Maximum resident|User time|System time' "$work/time.txt"
