#!/usr/bin/env bash
# Under Xvfb, in the 1600 x 900 window at the largest HUD scale, 2.5: the
# menu fits (see menu_fit.bash).
set -u
exe="$1"
fit_w=1600
fit_h=900
fit_s=2.5
source "$(dirname "$0")/menu_fit.bash"
