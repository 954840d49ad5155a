#include "play/play.h"

void putKaeruAtStart() {
    kaeru.cell = kaeru.target = Cell{0, 2};
    kaeru.progress = 0;
    kaeru.frame = 1;
}

// Not written yet: the jumps.
void updateKaeru() {}
