// The object steps of phase 4 that match their sprite groups with rules of
// their own instead of a recogniser: they read the frame's OAM directly,
// take only unclaimed sprites (except where a step says otherwise), append
// to their list while it has room and claim the sprites of every record
// they add. The caller tests each step's gate and clears the counts.
#pragma once

void ombrel_find_treasures();
void ombrel_find_flying_masks();
void ombrel_find_orbs();    // its cells may be claimed already
void ombrel_find_bolts();   // so may its halves
// Step 7 (kinds 0-3, the list started) or step 18 (kinds 4-7, continued).
void ombrel_find_shots(bool flight, bool late_kinds);
void ombrel_find_spring_jumpers();
// The opaque box of each chamber-eyes form from its tiles' second plane.
void ombrel_compute_eye_boxes();
void ombrel_mark_status_text();  // claimed or not
void ombrel_find_guardian_darts();
void ombrel_find_late_guardians();  // counted, not listed
void ombrel_find_dragon_bosses();
void ombrel_find_boss_cannons();
void ombrel_find_boss_glows();
