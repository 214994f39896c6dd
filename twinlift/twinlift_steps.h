/* The steps of one move, in order: the command reports each one as done through the platform
 * layer's "step" hook, and the fault build and the tests name them here (TWINLIFT_FAULT). */
#ifndef TWINLIFT_STEPS_H
#define TWINLIFT_STEPS_H

enum {
    TL_STEP_SCANNED = 0,   /* both trees are listed (reported once, as move 1) */
    TL_STEP_COMPARED,      /* the pair is compared, both copies held */
    TL_STEP_RECORDED,      /* the batch's names are in the durable record (as its first move) */
    TL_STEP_PREPDIR,       /* the destination's folders exist */
    TL_STEP_TEMP,          /* across volumes: a fresh temporary file in the destination's folder */
    TL_STEP_COPY,          /* across volumes: the bytes are in the temporary file, made durable */
    TL_STEP_PLACE,         /* the first copy (or the temporary file) is renamed to the destination */
    TL_STEP_DURABLE,       /* the batch's files and folders are durable */
    TL_STEP_REMOVE_SECOND, /* the second tree's copy is deleted */
    TL_STEP_REMOVE_FIRST,  /* across volumes: the first tree's copy is deleted */
    TL_STEP_COUNT
};

/* The steps' names, as TWINLIFT_FAULT takes them. */
inline constexpr const char *TL_STEP_NAMES[TL_STEP_COUNT] = {
    "scanned", "compared", "recorded", "prepdir", "temp", "copy", "place", "durable", "remove-second", "remove-first",
};

#endif
