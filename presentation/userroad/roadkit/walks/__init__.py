"""The walks, by family: starts, the road, several designs, the stalled cut,
pinyin, random input."""
