# Sets the frames the library delivered (compare's lines) beside the frames
# predicted for them (predict.awk's lines of one kind), in order.
#
#   awk -v kind=sequential|seek -v packed=0|1 -v threshold=DB -f judge.awk PREDICTION COMPARISON
#
# A delivered frame is FFmpeg's frame B when its best PSNR reaches the
# threshold, "zero" when all its bytes are 0, else "none". With packed=1 the
# search against the packed-row copy model is used instead. Output: one line
#   judged J index I delivered D predicted SET ok|wrong
# per frame and a closing
#   tally same S neighbour N further F zero Z none X wrong W total T
# where same / neighbour / further tell how far the delivered frame lies from
# FFmpeg's frame of the index asked for.

BEGIN { predictions = 0 }

FNR == NR {
    if ($1 == kind) {
        index_of[predictions] = $2
        predicted[predictions++] = $3
    }
    next
}

$1 == "frame" {
    j = $2
    best = packed ? $14 : $6
    psnr = packed ? $16 : $8
    if ($12 == 1)
        delivered = "zero"
    else if (psnr >= threshold)
        delivered = best
    else
        delivered = "none"

    asked = index_of[j]
    verdict = "wrong"
    count = split(predicted[j], allowed, ",")
    for (i = 1; i <= count; i++)
        if (allowed[i] == delivered)
            verdict = "ok"
    if (j >= predictions)
        verdict = "wrong"

    if (delivered == "zero")
        zero++
    else if (delivered == "none")
        none++
    else if (delivered == asked)
        same++
    else if (delivered - asked == 1 || asked - delivered == 1)
        neighbour++
    else
        further++
    if (verdict == "wrong")
        wrong++
    total++
    print "judged", j, "index", asked, "delivered", delivered, "predicted", predicted[j], verdict
}

END {
    if (total != predictions)
        wrong += total > predictions ? total - predictions : predictions - total
    printf "tally same %d neighbour %d further %d zero %d none %d wrong %d total %d\n",
        same, neighbour, further, zero, none, wrong, total
}
