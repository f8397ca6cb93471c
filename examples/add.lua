-- sumhost runs this file, then calls add(10, 15) and prints the result.
function add(a, b)
  return a + b
end
