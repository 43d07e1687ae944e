#!/usr/bin/env bash
# The template units: systemd-analyze verify finds nothing to say about them with the instance
# of /srv/bbs, the service's start timeout is the one of the manual's crontab line, and it runs
# the installed program in the instance's folder. The service's path of the installed program
# is replaced by the build's, which verify needs to find.
# Usage: check_units.sh UNIT_FOLDER INSTALLED_PROGRAM BUILT_PROGRAM MANUAL
set -euo pipefail
usage="usage: check_units.sh UNIT_FOLDER INSTALLED_PROGRAM BUILT_PROGRAM MANUAL"
folder=${1:?$usage}
installed=${2:?$usage}
built=${3:?$usage}
manual=${4:?$usage}
if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP: no systemd-analyze to verify the units (Debian package systemd)"
    exit 77
fi
source_folder=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../checks.sh
. "$source_folder/tests/checks.sh"

service=$folder/talmerix@.service
grep -qx "ExecStart=$installed -C %f" "$service" ||
    fail "the service does not run $installed in the instance's folder"
cron_timeout=$(sed -n 's/^15 3 \* \* \* timeout \([0-9]*[a-z]\) .*/\1/p' "$manual")
[ -n "$cron_timeout" ] || fail "the manual's crontab line has no timeout"
grep -qx "TimeoutStartSec=$cron_timeout" "$service" ||
    fail "the service's start timeout is not the manual's $cron_timeout"

units=$work/units
mkdir "$units"
sed "s|^ExecStart=$installed |ExecStart=$built |" "$service" >"$units/talmerix@.service"
cp "$folder/talmerix@.timer" "$folder/talmerix@.path" "$units/"
instance=$(systemd-escape --path /srv/bbs)
verdict=$(systemd-analyze verify --man=no "$units/talmerix@$instance.service" \
    "$units/talmerix@$instance.timer" "$units/talmerix@$instance.path" 2>&1) ||
    fail "systemd-analyze verify failed: $verdict"
[ -z "$verdict" ] || fail "systemd-analyze verify: $verdict"

end_checks units "the units verify with the instance $instance"
