#pragma once

// The symbol dispatcher: cuts the page's unclaimed ink into candidate boxes and offers each to the rest
// recogniser, the whole-note finder, the tall-stroke test, the dynamics and pedal matcher and the
// simile-mark finder.
class CLocLostLocalizer;
