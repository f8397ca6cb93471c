-- meanhost registers average() before it runs this file.

local function show(label, ...)
  local mean, sum = average(...)
  print(string.format("%-28s average %-6g sum %g", label, mean, sum))
end

show("average(10, 20, 30, 40, 50)", 10, 20, 30, 40, 50)
show("average(4)", 4)
show("average(1, 2)", 1, 2)
show('average(1, "2", "x")', 1, "2", "x") -- "x" is not a number: it counts as 0

local only_mean = average(3, 4, 8) -- keep just the first result
print("average(3, 4, 8) alone      " .. only_mean)
