// A long run of insertions, deletions and clears over string, integer, float
// and bool keys; the visiting order follows the table's node array throughout.
function show(t) { local s = ""; foreach (k, v in t) s += (s == "" ? "" : ",") + k; print(s + "\n") }
local t = {}
t["k19"] <- 0
t["k6"] <- 1
t[-4.5] <- 2
t[1.5] <- 3
t[466] <- 4
t["k11"] <- 5
t["k8"] <- 6
t[-2.5] <- 7
t[-0.5] <- 8
t["k28"] <- 9
delete t["k28"]
delete t["k8"]
t["k28"] <- 12
t["k17"] <- 13
t["k18"] <- 14
t[0.5] <- 15
t["k23"] <- 16
t[0.5] <- 17
delete t["k11"]
t["k8"] <- 19
show(t)
t[6.5] <- 20
t[-4.5] <- 21
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx0"] <- 22
t[244] <- 23
t["k31"] <- 24
delete t["k28"]
t["k38"] <- 26
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3"] <- 27
delete t[0.5]
t["k9"] <- 29
t[59] <- 30
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3"] <- 31
t[392] <- 32
t["k9"] <- 33
delete t[59]
delete t["k8"]
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"] <- 36
t[1.5] <- 37
delete t[-4.5]
delete t["k23"]
show(t)
t["k8"] <- 40
t["k39"] <- 41
delete t["k9"]
t[-89] <- 43
delete t["k31"]
t[281] <- 45
t[5.5] <- 46
t["k7"] <- 47
t["k36"] <- 48
t["k31"] <- 49
t[429] <- 50
t[207] <- 51
t["k35"] <- 52
delete t[392]
delete t[6.5]
delete t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3"]
delete t["k8"]
delete t[-2.5]
t["k19"] <- 58
t["k29"] <- 59
show(t)
t[2.5] <- 60
t["k36"] <- 61
t[59] <- 62
t[5.5] <- 63
t["k16"] <- 64
delete t["k36"]
delete t["k29"]
delete t["k6"]
t[-1.5] <- 68
t[-15] <- 69
t[355] <- 70
delete t[1.5]
t["k26"] <- 72
t["k14"] <- 73
t["k6"] <- 74
t[-0.5] <- 75
t["k12"] <- 76
delete t[59]
t["k26"] <- 78
t["k19"] <- 79
show(t)
delete t[281]
t[318] <- 81
t[392] <- 82
t.clear()
t[355] <- 84
t["k18"] <- 85
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3"] <- 86
delete t["k18"]
delete t[355]
t["k26"] <- 89
delete t["k26"]
t[-3.5] <- 91
delete t[-3.5]
t.clear()
t["k33"] <- 94
t["k21"] <- 95
t["k28"] <- 96
t[466] <- 97
t["k28"] <- 98
t["k24"] <- 99
show(t)
delete t[466]
delete t["k21"]
t[429] <- 102
t["k3"] <- 103
t.clear()
t[318] <- 105
t[4.5] <- 106
delete t[4.5]
delete t[318]
t[-200] <- 109
t["k13"] <- 110
t["k25"] <- 111
t[355] <- 112
delete t[-200]
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"] <- 114
delete t["k13"]
delete t["k25"]
delete t[355]
t["k22"] <- 118
t[-9223372036854775808] <- 119
show(t)
t[-52] <- 120
t["k10"] <- 121
delete t["k22"]
t.clear()
t[2.5] <- 124
delete t[2.5]
t[3.5] <- 126
t.clear()
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"] <- 128
t[-2.5] <- 129
t["k1"] <- 130
delete t["k1"]
delete t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"]
t["k24"] <- 133
delete t[-2.5]
t["k27"] <- 135
t["k30"] <- 136
delete t["k27"]
t[59] <- 138
delete t["k24"]
show(t)
delete t[59]
delete t["k30"]
t[466] <- 142
t["k19"] <- 143
t["k2"] <- 144
delete t[466]
t["k19"] <- 146
t[318] <- 147
t["k15"] <- 148
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1"] <- 149
delete t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1"]
t["k13"] <- 151
delete t["k19"]
t["k35"] <- 153
t["k12"] <- 154
t[-1.5] <- 155
t["k8"] <- 156
t[5.5] <- 157
t.clear()
t["k25"] <- 159
show(t)
delete t["k25"]
t[355] <- 161
t["k31"] <- 162
delete t["k31"]
delete t[355]
t["k17"] <- 165
t[-52] <- 166
t["k9"] <- 167
delete t[-52]
t["k38"] <- 169
delete t["k17"]
delete t["k38"]
t["k17"] <- 172
delete t["k9"]
delete t["k17"]
t[392] <- 175
t["k28"] <- 176
t[133] <- 177
t.clear()
t[59] <- 179
show(t)
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx0"] <- 180
t[-200] <- 181
t[-2.5] <- 182
t["k2"] <- 183
t[true] <- 184
delete t["k2"]
delete t[59]
t.clear()
t["k13"] <- 188
t["k34"] <- 189
t["k23"] <- 190
t["k16"] <- 191
delete t["k23"]
t[-4.5] <- 193
delete t[-4.5]
delete t["k13"]
t["k23"] <- 196
t["k9"] <- 197
t["k2"] <- 198
delete t["k23"]
show(t)
t["k28"] <- 200
t["k15"] <- 201
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx3"] <- 202
t.clear()
t["k34"] <- 204
delete t["k34"]
t["k30"] <- 206
delete t["k30"]
t["k23"] <- 208
t["k39"] <- 209
delete t["k23"]
t[466] <- 211
delete t[466]
t["k2"] <- 213
t.clear()
t["k2"] <- 215
delete t["k2"]
t["k31"] <- 217
delete t["k31"]
t[133] <- 219
show(t)
delete t[133]
t["k39"] <- 221
delete t["k39"]
t[-9223372036854775808] <- 223
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx4"] <- 224
t.clear()
t["k1"] <- 226
t["k32"] <- 227
t["k7"] <- 228
t[-126] <- 229
delete t["k7"]
t["k37"] <- 231
t["k23"] <- 232
t[207] <- 233
t[-200] <- 234
delete t["k23"]
t["k4"] <- 236
delete t[-126]
t["k23"] <- 238
t[-126] <- 239
show(t)
t["k35"] <- 240
t["k25"] <- 241
t["k0"] <- 242
t["k11"] <- 243
t[2.5] <- 244
t["k2"] <- 245
t[7.5] <- 246
t[1.5] <- 247
delete t[-200]
delete t[2.5]
delete t["k0"]
t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1"] <- 251
delete t["k35"]
t[6.5] <- 253
delete t["k1"]
delete t["long_key_xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx1"]
delete t[1.5]
t[466] <- 257
t[false] <- 258
delete t[7.5]
show(t)
show(clone t)
