#!/bin/sh
# The AppStream metainfo passes appstreamcli's validation (no error, no warning) and names the licence the
# program is under. Usage: validate_metainfo.sh METAINFO LICENCE
metainfo=$1
licence=$2
if ! command -v appstreamcli >/dev/null 2>&1; then
    echo "SKIP: appstreamcli is not installed (Debian package appstream)"
    exit 77
fi
# --no-net: the homepage is not fetched, so the test gives the same answer offline.
if ! appstreamcli validate --no-net --explain "$metainfo"; then
    echo "FAIL: $metainfo is not valid AppStream metainfo"
    exit 1
fi
if ! grep -q "<project_license>$licence</project_license>" "$metainfo"; then
    echo "FAIL: $metainfo does not name the licence $licence"
    exit 1
fi
if ! grep -q '<launchable type="desktop-id">quillock.desktop</launchable>' "$metainfo"; then
    echo "FAIL: $metainfo does not launch quillock.desktop"
    exit 1
fi
echo "OK: $metainfo"
